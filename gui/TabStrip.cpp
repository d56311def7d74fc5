// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/TabStrip.h"

#include "gui/TabStripAccessible.h"

#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QPainter>
#include <QScopeGuard>
#include <QShortcutEvent>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTimer>
#include <QWheelEvent>
#include <utility>

struct TabStrip::DragState
{
    QPoint origin; // screen pixels
    Qt::MouseButton button = Qt::NoButton; // the press that began it, if any
    int threshold = 0;
    bool active = false;
    bool overrideCursor = false;
    bool keyboardGrabbed = false;
    bool mouseGrabbed = false;
};

namespace {

// The key of a name's accelerator: the character after the first "&" that is not
// part of "&&", as Alt+key; empty when the name has none.
QKeySequence mnemonicKey(const QString &name)
{
    for (qsizetype i = 0; i + 1 < name.size(); ++i) {
        if (name.at(i) != QLatin1Char('&'))
            continue;
        const QChar c = name.at(i + 1);
        if (c == QLatin1Char('&')) {
            ++i;
            continue;
        }
        if (!c.isPrint() || c.isSpace())
            return QKeySequence();
        return QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(c.toUpper().unicode())));
    }
    return QKeySequence();
}

// A name as shown: "&x" shows as x, "&&" as "&".
QString withoutMnemonic(const QString &name)
{
    QString shown;
    shown.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (name.at(i) == QLatin1Char('&') && i + 1 < name.size())
            ++i;
        shown.append(name.at(i));
    }
    return shown;
}

} // namespace

TabStrip::TabStrip(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_tabs->setChangeListener([this](TabList::Change change) { listChanged(change); });
    TabStripAccessible::install();
}

TabStrip::~TabStrip()
{
    endDrag();
    m_tabs->setChangeListener({});
}

void TabStrip::setTabList(const TabList *list, std::function<void(int)> select)
{
    endDrag();
    m_tabs->setChangeListener({});
    m_tabs = list ? list : &m_ownTabs;
    m_select = list ? std::move(select) : nullptr;
    m_tabs->setChangeListener([this](TabList::Change change) { listChanged(change); });
    listChanged(TabList::Change::Names);
}

void TabStrip::listChanged(TabList::Change change)
{
    m_hover = -1;
    scheduleAnnouncement();
    if (change == TabList::Change::Selection) {
        // The places of the tabs and their accelerators follow the names alone.
        update();
        return;
    }
    m_measured = 0;
    invalidateLayout();
    updateShortcuts();
}

QString TabStrip::displayName(int index) const
{
    return QString::fromUtf8(m_tabs->names().at(index));
}

QString TabStrip::tabText(int index) const
{
    if (index < 0 || index >= m_tabs->count())
        return QString();
    const QString name = displayName(index);
    return name.contains(QLatin1Char('&')) ? withoutMnemonic(name) : name;
}

void TabStrip::scheduleAnnouncement()
{
    if (!TabStripAccessible::listening()) {
        // Nobody listens: only keep the state the next listener starts from.
        m_announcedNames = m_tabs->names();
        m_announcedCurrent = m_tabs->currentIndex();
        return;
    }
    if (m_announcementPending)
        return;
    m_announcementPending = true;
    QMetaObject::invokeMethod(this, &TabStrip::announceChanges, Qt::QueuedConnection);
}

void TabStrip::announceChanges()
{
    m_announcementPending = false;
    const QList<QByteArray> oldNames = std::exchange(m_announcedNames, m_tabs->names());
    const int oldCurrent = std::exchange(m_announcedCurrent, m_tabs->currentIndex());
    TabStripAccessible::announce(this, oldNames, oldCurrent);
}

// ---------------------------------------------------------------- layout

void TabStrip::invalidateLayout()
{
    m_layoutValid = false;
    update();
}

QSize TabStrip::tabSizeHint(int index) const
{
    QStyleOptionTab option;
    option.initFrom(this);
    option.shape = QTabBar::RoundedNorth;
    option.text = index >= 0 ? displayName(index) : QStringLiteral("Xg");
    const QFontMetrics fm = fontMetrics();
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QSize contents(fm.size(Qt::TextShowMnemonic, option.text).width() + hspace, fm.height() + vspace);
    return style()->sizeFromContents(QStyle::CT_TabBarTab, &option, contents, this);
}

int TabStrip::tabWidth(int index) const
{
    const QByteArray &name = m_tabs->names().at(index);
    const auto it = m_widths.constFind(name);
    if (it != m_widths.cend())
        return it.value();
    const int width = tabSizeHint(index).width();
    m_widths.insert(name, width);
    return width;
}

void TabStrip::forgetWidths()
{
    m_widths.clear();
    m_naturalHeight = -1;
    m_measured = 0;
}

int TabStrip::naturalRowHeight() const
{
    if (m_naturalHeight < 0)
        m_naturalHeight = tabSizeHint(-1).height();
    return m_naturalHeight;
}

// Places the next tab to the right of the last, starting a new row where it
// does not fit; a tab wider than the whole row gets a row of its own, cut to
// its width. False once every tab is placed.
bool TabStrip::placeNext() const
{
    const int index = int(m_rects.size());
    if (index >= m_tabs->count())
        return false;
    const int w = qMax(1, qMin(tabWidth(index), m_available));
    if (m_x > 0 && m_x + w > m_available) {
        m_x = 0;
        ++m_lastRow;
    }
    m_rects.append(QRect(m_x, (m_lastRow - m_firstRow) * m_rowHeight, w, m_rowHeight));
    m_rowOf.append(m_lastRow);
    m_x += w;
    return true;
}

void TabStrip::restartPlacing(int available) const
{
    m_rects.clear();
    m_rowOf.clear();
    m_available = available;
    m_x = 0;
    m_lastRow = 0;
}

void TabStrip::placeThroughRow(int row) const
{
    relayout();
    while (m_lastRow <= row && placeNext()) { }
}

void TabStrip::placeThrough(int index) const
{
    relayout();
    while (m_rects.size() <= index && placeNext()) { }
}

int TabStrip::placedRows() const
{
    return m_rowOf.isEmpty() ? 1 : m_lastRow + 1;
}

// The tabs are placed as far as they are asked for (the rows in view, a tab
// chosen further down): a strip of thousands of tabs measures only the names
// it shows, and each name once while its font and style stay.
void TabStrip::relayout() const
{
    if (m_layoutValid)
        return;
    m_layoutValid = true;

    // A strip lower than a tab squeezes its rows to its height, as long as the
    // text still fits; below that the rows keep the text's height and are cut.
    const int natural = naturalRowHeight();
    const int least = fontMetrics().height() + 4;
    m_rowHeight = natural > height() ? qMax(height(), qMin(natural, least)) : natural;
    m_visibleRows = qMax(1, height() / qMax(1, m_rowHeight));

    // Rows that do not all fit take the scroll buttons' room from every row.
    const int firstRow = m_firstRow;
    m_firstRow = 0;
    restartPlacing(width());
    while (m_lastRow < m_visibleRows && placeNext()) { }
    m_scrolling = m_lastRow >= m_visibleRows;
    if (m_scrolling) {
        const int buttons = 2 * style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
        restartPlacing(qMax(1, width() - buttons));
    }
    if (!m_scrolling)
        return;
    // The rows in view stay within the rows there are.
    m_firstRow = qMax(0, firstRow);
    while (m_lastRow < m_firstRow + m_visibleRows && placeNext()) { }
    const int last = qMax(0, placedRows() - m_visibleRows);
    if (m_firstRow > last) {
        m_firstRow = last;
        for (int i = 0; i < m_rects.size(); ++i)
            m_rects[i].moveTop((m_rowOf.at(i) - m_firstRow) * m_rowHeight);
    }
}

void TabStrip::measureSome()
{
    m_measureQueued = false;
    // The names not measured yet, a few milliseconds at a time, so that a
    // tab chosen far down the strip finds them measured.
    QElapsedTimer clock;
    clock.start();
    const int count = m_tabs->count();
    while (m_measured < count && clock.elapsed() < MeasureSliceMs)
        tabWidth(m_measured++);
    queueMeasuring();
}

void TabStrip::queueMeasuring()
{
    if (m_measureQueued || m_measured >= m_tabs->count())
        return;
    m_measureQueued = true;
    QTimer::singleShot(0, this, [this] { measureSome(); });
}

int TabStrip::hitTest(const QPoint &pos) const
{
    if (!rect().contains(pos) || scrollButtonAt(pos) != ScrollButton::None)
        return -1;
    placeThroughRow(m_firstRow + m_visibleRows - 1);
    for (int i = 0; i < m_rects.size(); ++i) {
        if (m_rects.at(i).contains(pos))
            return i;
    }
    return -1;
}

QRect TabStrip::tabRect(int index) const
{
    placeThrough(index);
    return index >= 0 && index < m_rects.size() ? m_rects.at(index) : QRect();
}

int TabStrip::rowCount() const
{
    placeThrough(m_tabs->count());
    return placedRows();
}

int TabStrip::firstVisibleRow() const
{
    relayout();
    return m_firstRow;
}

int TabStrip::visibleRowCount() const
{
    placeThroughRow(m_firstRow + m_visibleRows - 1);
    return qMin(placedRows() - m_firstRow, m_visibleRows);
}

void TabStrip::scrollToRow(int row)
{
    relayout();
    int first = 0;
    if (m_scrolling) {
        placeThroughRow(row + m_visibleRows - 1);
        first = qBound(0, row, placedRows() - m_visibleRows);
    }
    if (first == m_firstRow)
        return;
    m_firstRow = first;
    invalidateLayout();
}

void TabStrip::ensureVisible(int index)
{
    relayout();
    if (!m_scrolling || index < 0 || index >= m_tabs->count())
        return;
    placeThrough(index);
    const int row = m_rowOf.at(index);
    if (row < m_firstRow)
        scrollToRow(row);
    else if (row >= m_firstRow + m_visibleRows)
        scrollToRow(row - m_visibleRows + 1);
}

QRect TabStrip::scrollButtonRect(ScrollButton button) const
{
    relayout();
    if (!m_scrolling || button == ScrollButton::None)
        return QRect();
    const int w = style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this);
    const int x = width() - (button == ScrollButton::Up ? 2 : 1) * w;
    return QRect(x, 0, w, height());
}

TabStrip::ScrollButton TabStrip::scrollButtonAt(const QPoint &pos) const
{
    if (scrollButtonRect(ScrollButton::Up).contains(pos))
        return ScrollButton::Up;
    if (scrollButtonRect(ScrollButton::Down).contains(pos))
        return ScrollButton::Down;
    return ScrollButton::None;
}

QSize TabStrip::sizeHint() const
{
    return QSize(200, naturalRowHeight());
}

QSize TabStrip::minimumSizeHint() const
{
    return QSize(0, 0);
}

// ---------------------------------------------------------------- painting

void TabStrip::initTabOption(QStyleOptionTab *option, int index) const
{
    option->initFrom(this);
    option->state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
    option->rect = m_rects.at(index);
    option->shape = QTabBar::RoundedNorth;
    option->text = displayName(index);
    const int row = m_rowOf.at(index);
    option->row = row;
    option->documentMode = false;

    const int current = m_tabs->currentIndex();
    // The focus frame is drawn by paintEvent(), the same way in every style.
    if (index == current)
        option->state |= QStyle::State_Selected;
    if (index == m_hover && isEnabled())
        option->state |= QStyle::State_MouseOver;

    const bool first = index == 0 || m_rowOf.at(index - 1) != row;
    const bool last = index + 1 == m_tabs->count() || m_rowOf.at(index + 1) != row;
    if (first && last)
        option->position = QStyleOptionTab::OnlyOneTab;
    else if (first)
        option->position = QStyleOptionTab::Beginning;
    else if (last)
        option->position = QStyleOptionTab::End;
    else
        option->position = QStyleOptionTab::Middle;
    if (!first && index - 1 == current)
        option->selectedPosition = QStyleOptionTab::PreviousIsSelected;
    else if (!last && index + 1 == current)
        option->selectedPosition = QStyleOptionTab::NextIsSelected;
    else
        option->selectedPosition = QStyleOptionTab::NotAdjacent;

    // Names too long for a whole row are cut with an ellipsis.
    const QRect textRect = style()->subElementRect(QStyle::SE_TabBarTabText, option, this);
    const QFontMetrics fm = fontMetrics();
    if (fm.size(Qt::TextShowMnemonic, option->text).width() > textRect.width())
        option->text = fm.elidedText(option->text, Qt::ElideRight, textRect.width(), Qt::TextShowMnemonic);
}

void TabStrip::paintEvent(QPaintEvent *)
{
    // The rows in view, and the first tab after them (which ends the last one).
    placeThroughRow(m_firstRow + m_visibleRows - 1);
    queueMeasuring();
    QPainter p(this);
    const QRect tabArea
        = m_scrolling ? rect().adjusted(0, 0, -2 * scrollButtonRect(ScrollButton::Down).width(), 0) : rect();
    p.save();
    p.setClipRect(tabArea);

    const int current = m_tabs->currentIndex();
    const int shownRows = qMin(placedRows() - m_firstRow, m_visibleRows);
    if (m_tabs->count() > 0) {
        // The base line under the lowest row in view, open below the selected tab.
        QStyleOptionTabBarBase base;
        base.initFrom(this);
        base.shape = QTabBar::RoundedNorth;
        const int overlap = style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this);
        base.rect = QRect(0, shownRows * m_rowHeight - overlap, tabArea.width(), overlap);
        base.tabBarRect = QRect(0, 0, tabArea.width(), shownRows * m_rowHeight);
        if (current >= 0 && current < m_rowOf.size() && m_rowOf.at(current) == m_firstRow + shownRows - 1)
            base.selectedTabRect = m_rects.at(current);
        style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &base, &p, this);
    }

    // Row by row from the top, each tab kept to its row's band; in a row the
    // selected tab comes last, as styles let it overlap its neighbours.
    auto drawTab = [&](int i) {
        const QRect band(0, m_rects.at(i).top(), tabArea.width(), m_rowHeight);
        if (!band.intersects(tabArea))
            return;
        QStyleOptionTab option;
        initTabOption(&option, i);
        p.setClipRect(band & tabArea);
        style()->drawControl(QStyle::CE_TabBarTab, &option, &p, this);
        if (i == current && hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            const int inset = 1 + style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
            focus.rect = option.rect.adjusted(inset + 1, inset, -inset - 1, -inset);
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    };
    const int placed = int(m_rects.size());
    const bool currentPlaced = current >= 0 && current < placed;
    for (int i = 0; i < placed; ++i) {
        if (m_rowOf.at(i) < m_firstRow)
            continue;
        if (m_rowOf.at(i) >= m_firstRow + m_visibleRows)
            break;
        const bool lastOfRow = i + 1 == m_tabs->count() || m_rowOf.at(i + 1) != m_rowOf.at(i);
        if (i != current)
            drawTab(i);
        if (lastOfRow && currentPlaced && m_rowOf.at(current) == m_rowOf.at(i))
            drawTab(current);
    }
    p.restore();

    if (m_scrolling) {
        for (ScrollButton button : {ScrollButton::Up, ScrollButton::Down}) {
            const bool enabled
                = button == ScrollButton::Up ? m_firstRow > 0 : m_firstRow + m_visibleRows < placedRows();
            QStyleOption option;
            option.initFrom(this);
            option.rect = scrollButtonRect(button);
            option.state &= ~(QStyle::State_HasFocus | QStyle::State_MouseOver);
            option.state |= QStyle::State_Raised;
            if (!enabled)
                option.state &= ~QStyle::State_Enabled;
            style()->drawPrimitive(QStyle::PE_PanelButtonTool, &option, &p, this);
            style()->drawPrimitive(button == ScrollButton::Up ? QStyle::PE_IndicatorArrowUp
                                                              : QStyle::PE_IndicatorArrowDown,
                                   &option, &p, this);
        }
    }
}

void TabStrip::setHover(int index)
{
    if (index == m_hover)
        return;
    m_hover = index;
    update();
}

// ---------------------------------------------------------------- choosing

void TabStrip::chooseTab(int index)
{
    if (index < 0 || index >= m_tabs->count() || index == m_tabs->currentIndex())
        return;
    bool allow = true;
    Q_EMIT changing(&allow);
    // A changing() handler may have changed the list meanwhile.
    if (!allow || index >= m_tabs->count() || index == m_tabs->currentIndex())
        return;
    if (m_select)
        m_select(index);
    else
        m_ownTabs.setCurrentIndex(index);
    ensureVisible(index);
    Q_EMIT changed();
}

void TabStrip::updateShortcuts()
{
    for (auto it = m_shortcuts.cbegin(); it != m_shortcuts.cend(); ++it)
        releaseShortcut(it.key());
    m_shortcuts.clear();
    QList<QKeySequence> seen;
    for (int i = 0; i < m_tabs->count(); ++i) {
        const QKeySequence key = mnemonicOf(i);
        if (key.isEmpty() || seen.contains(key))
            continue;
        seen.append(key);
        m_shortcuts.insert(grabShortcut(key, Qt::WindowShortcut), key);
    }
}

QKeySequence TabStrip::mnemonicOf(int index) const
{
    if (index < 0 || index >= m_tabs->count())
        return QKeySequence();
    // Most names hold no "&": nothing to decode.
    if (!m_tabs->names().at(index).contains('&'))
        return QKeySequence();
    return mnemonicKey(displayName(index));
}

int TabStrip::tabForMnemonic(const QKeySequence &key) const
{
    for (int i = 0; i < m_tabs->count(); ++i) {
        if (mnemonicOf(i) == key)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------- drag service

void TabStrip::beginDrag(int threshold)
{
    endDrag();
    m_drag = std::make_unique<DragState>();
    m_drag->threshold = qMax(0, threshold);
    if (m_inPress) {
        // The press's implicit grab brings the moves and the release here.
        m_drag->origin = m_pressGlobal;
        m_drag->button = m_pressButton;
    } else {
        m_drag->origin = QCursor::pos();
        grabMouse();
        m_drag->mouseGrabbed = true;
    }
}

bool TabStrip::isDragActive() const
{
    return m_drag && m_drag->active;
}

void TabStrip::cancelDrag()
{
    endDrag();
}

void TabStrip::endDrag()
{
    const std::unique_ptr<DragState> drag = std::move(m_drag);
    if (!drag)
        return;
    if (drag->overrideCursor)
        QGuiApplication::restoreOverrideCursor();
    if (drag->keyboardGrabbed)
        releaseKeyboard();
    if (drag->mouseGrabbed)
        releaseMouse();
}

bool TabStrip::isOverStrip(const QPoint &globalPos) const
{
    // What is under the pointer, not where the grab sends the events.
    return QApplication::widgetAt(globalPos) == this;
}

bool TabStrip::askDragOver(const QPoint &pos)
{
    // Without a handler the strip refuses, as any other place does.
    bool accept = isSignalConnected(QMetaMethod::fromSignal(&TabStrip::dragOver));
    if (accept)
        Q_EMIT dragOver(pos, &accept);
    return accept;
}

// ---------------------------------------------------------------- events

bool TabStrip::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Shortcut: {
        auto *shortcut = static_cast<QShortcutEvent *>(event);
        const auto it = m_shortcuts.constFind(shortcut->shortcutId());
        if (it == m_shortcuts.cend())
            break;
        if (!m_drag)
            chooseTab(tabForMnemonic(it.value()));
        return true;
    }
    case QEvent::ShortcutOverride:
        // Esc belongs to the drag while one runs.
        if (m_drag && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            event->accept();
            return true;
        }
        break;
    case QEvent::WindowDeactivate:
        endDrag();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void TabStrip::mousePressEvent(QMouseEvent *event)
{
    if (m_drag) {
        // Other buttons pressed during a drag belong to it. A press while the
        // drag's own button is up means its release went elsewhere: start afresh.
        if (m_drag->active || m_drag->button == Qt::NoButton || (event->buttons() & m_drag->button)) {
            event->accept();
            return;
        }
        endDrag();
    }
    const QPoint pos = event->position().toPoint();
    const ScrollButton scroll = scrollButtonAt(pos);
    if (scroll != ScrollButton::None) {
        if (event->button() == Qt::LeftButton)
            scrollToRow(m_firstRow + (scroll == ScrollButton::Up ? -1 : 1));
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton)
        chooseTab(hitTest(pos));

    m_inPress = true;
    m_pressGlobal = event->globalPosition().toPoint();
    m_pressButton = event->button();
    const auto pressDone = qScopeGuard([this] { m_inPress = false; });
    Q_EMIT mousePressed(event->button(), event->modifiers(), pos);
}

void TabStrip::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_drag) {
        setHover(hitTest(event->position().toPoint()));
        return;
    }
    if (m_drag->button != Qt::NoButton
        && !(event->buttons() & (m_drag->button | Qt::LeftButton | Qt::RightButton))) {
        // The button came up where we could not see it: the capture was lost.
        endDrag();
        setHover(hitTest(event->position().toPoint()));
        return;
    }
    const QPoint global = event->globalPosition().toPoint();
    if (!m_drag->active) {
        const QPoint moved = global - m_drag->origin;
        if (qAbs(moved.x()) < m_drag->threshold && qAbs(moved.y()) < m_drag->threshold)
            return;
        m_drag->active = true;
        QGuiApplication::setOverrideCursor(Qt::ForbiddenCursor);
        m_drag->overrideCursor = true;
        grabKeyboard();
        m_drag->keyboardGrabbed = true;
    }
    const QPoint pos = mapFromGlobal(global);
    const bool over = isOverStrip(global);
    setHover(over ? hitTest(pos) : -1);
    const bool accept = over && askDragOver(pos);
    if (isDragActive())
        QGuiApplication::changeOverrideCursor(accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
}

void TabStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    const bool active = m_drag->active;
    // Over before anything is raised, so that no handler leaves a drag behind.
    endDrag();
    const QPoint global = event->globalPosition().toPoint();
    const QPoint pos = mapFromGlobal(global);
    const bool over = isOverStrip(global);
    setHover(over ? hitTest(pos) : -1);
    if (active && over && askDragOver(pos))
        Q_EMIT dropped(pos);
}

void TabStrip::wheelEvent(QWheelEvent *event)
{
    relayout();
    const int delta = event->angleDelta().y();
    if (!m_scrolling || delta == 0) {
        event->ignore();
        return;
    }
    scrollToRow(m_firstRow + (delta > 0 ? -1 : 1));
    event->accept();
}

void TabStrip::keyPressEvent(QKeyEvent *event)
{
    if (m_drag) {
        if (event->key() == Qt::Key_Escape) {
            endDrag();
            event->accept();
            return;
        }
        if (m_drag->active) {
            event->ignore();
            return;
        }
    }
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int count = m_tabs->count();
    const int current = m_tabs->currentIndex();
    if (modifiers == Qt::NoModifier && count > 0) {
        switch (event->key()) {
        case Qt::Key_Left:
        case Qt::Key_Up:
            // With none selected, the arrows step in from the nearer end.
            chooseTab(current < 0 ? count - 1 : current - 1);
            event->accept();
            return;
        case Qt::Key_Right:
        case Qt::Key_Down:
            chooseTab(current < 0 ? 0 : current + 1);
            event->accept();
            return;
        default:
            break;
        }
    }
    // The accelerator's key alone, while the strip has the focus.
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && !event->text().isEmpty()) {
        const int index
            = tabForMnemonic(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key(event->key()))));
        if (index >= 0) {
            chooseTab(index);
            event->accept();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TabStrip::leaveEvent(QEvent *event)
{
    if (!m_drag)
        setHover(-1);
    QWidget::leaveEvent(event);
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    invalidateLayout();
    QWidget::resizeEvent(event);
}

void TabStrip::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus event the widget raises names the strip; the focus is on its
    // selected tab, which follows from the event loop.
    if (TabStripAccessible::listening())
        QMetaObject::invokeMethod(
            this, [this] { TabStripAccessible::announceFocus(this); }, Qt::QueuedConnection);
}

void TabStrip::focusOutEvent(QFocusEvent *event)
{
    endDrag();
    QWidget::focusOutEvent(event);
}

void TabStrip::hideEvent(QHideEvent *event)
{
    endDrag();
    setHover(-1);
    QWidget::hideEvent(event);
}

void TabStrip::changeEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        forgetWidths();
        invalidateLayout();
        break;
    case QEvent::EnabledChange:
        if (!isEnabled())
            endDrag();
        break;
    default:
        break;
    }
    QWidget::changeEvent(event);
}
