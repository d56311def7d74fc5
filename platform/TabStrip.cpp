/*
 * Draws the tabs of the m_tabs model with the widget style, wrapping them onto more rows when the
 * width runs out, and lets the user pick a tab by click or arrow key and drag something over the
 * strip. Tab rectangles are cached in m_rects and m_rows and rebuilt lazily by relayout() after
 * the model's change listener or a resize marks them invalid; hit tests, tabRect, rowCount and
 * painting all read the cache through it. Every tab switch goes through chooseTab, where a
 * changing() listener may veto it. A drag is opened from outside with beginDrag, becomes active
 * past a threshold, and ends in dropped() on release, or in cancelDrag on Escape, focus loss or
 * destruction.
 */
#include "platform/TabStrip.h"

#include "platform/ErrorHandler.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>

// overrideCursor records whether this drag pushed an override cursor, so cancelDrag pops exactly
// the one it pushed.
struct TabStrip::DragState
{
    QPoint pressGlobal;
    int threshold = 0;
    bool active = false;
    bool overrideCursor = false;
};

TabStrip::TabStrip(QWidget *parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setMouseTracking(true);
    // The listener only invalidates and schedules a repaint; the layout is rebuilt on its next
    // use.
    m_tabs.setChangeListener([this] {
        m_layoutValid = false;
        update();
    });
}

TabStrip::~TabStrip()
{
    cancelDrag();
}

// Names are stored as bytes and decoded as UTF-8; index must be in range, since at() does not
// check it.
QString TabStrip::displayName(int index) const
{
    return QString::fromUtf8(m_tabs.names().at(index));
}

// Each tab is its text width plus 12 by the font height plus 6. A tab that would cross the right
// edge starts a new row, unless it is the first in its row, so an over-wide tab still gets a row
// of its own. Example: width 100 with two tabs 60 wide: the second would end at 120, so it goes to
// (0, h) and m_rows becomes 2. With no tabs there is one row and no rectangles.
void TabStrip::relayout() const
{
    if (m_layoutValid)
        return;
    m_rects.clear();
    const QFontMetrics fm(font());
    const int h = fm.height() + 6;
    int x = 0;
    int y = 0;
    m_rows = 1;
    for (int i = 0; i < m_tabs.count(); ++i) {
        const int w = fm.horizontalAdvance(displayName(i)) + 12;
        if (x > 0 && x + w > width()) {
            x = 0;
            y += h;
            ++m_rows;
        }
        m_rects.append(QRect(x, y, w, h));
        x += w;
    }
    m_layoutValid = true;
}

int TabStrip::hitTest(const QPoint &pos) const
{
    // A point outside the widget or in the gap after a row's last tab hits nothing.
    if (!rect().contains(pos))
        return -1;
    relayout();
    for (int i = 0; i < m_rects.size(); ++i) {
        if (m_rects.at(i).contains(pos))
            return i;
    }
    return -1;
}

QRect TabStrip::tabRect(int index) const
{
    relayout();
    return index >= 0 && index < m_rects.size() ? m_rects.at(index) : QRect();
}

int TabStrip::rowCount() const
{
    relayout();
    return m_rows;
}

void TabStrip::chooseTab(int index)
{
    // Out-of-range and already-current indexes are ignored, so no changing() or changed() is
    // emitted for them.
    if (index < 0 || index >= m_tabs.count() || index == m_tabs.currentIndex())
        return;
    bool allow = true;
    Q_EMIT changing(&allow);
    if (!allow)
        return;
    m_tabs.setCurrentIndex(index);
    Q_EMIT changed();
}

void TabStrip::beginDrag(int threshold)
{
    cancelDrag();
    m_drag = new DragState;
    m_drag->pressGlobal = QCursor::pos();
    m_drag->threshold = threshold;
}

bool TabStrip::isDragActive() const
{
    return m_drag && m_drag->active;
}

void TabStrip::cancelDrag()
{
    if (!m_drag)
        return;
    if (m_drag->overrideCursor)
        QGuiApplication::restoreOverrideCursor();
    delete m_drag;
    m_drag = nullptr;
}

QSize TabStrip::sizeHint() const
{
    return QSize(200, 23);
}

QSize TabStrip::minimumSizeHint() const
{
    return QSize(0, 0);
}

bool TabStrip::event(QEvent *event)
{
    return QWidget::event(event);
}

void TabStrip::paintEvent(QPaintEvent *)
{
    relayout();
    QPainter p(this);
    for (int i = 0; i < m_tabs.count(); ++i) {
        QStyleOptionTab opt;
        opt.initFrom(this);
        opt.rect = m_rects.at(i);
        opt.text = displayName(i);
        opt.shape = QTabBar::RoundedNorth;
        // Both flags are set or cleared explicitly, since initFrom() can copy them from the widget
        // itself, for example MouseOver whenever the cursor is anywhere over the strip.
        if (i == m_tabs.currentIndex())
            opt.state |= QStyle::State_Selected;
        else
            opt.state &= ~QStyle::State_Selected;
        if (i == m_hover)
            opt.state |= QStyle::State_MouseOver;
        else
            opt.state &= ~QStyle::State_MouseOver;
        style()->drawControl(QStyle::CE_TabBarTab, &opt, &p, this);
    }
}

void TabStrip::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // The tab is chosen before mousePressed is emitted, so a listener already sees the new current
    // tab unless the switch was vetoed.
    if (event->button() == Qt::LeftButton || event->button() == Qt::RightButton) {
        const int hit = hitTest(pos);
        if (hit >= 0)
            chooseTab(hit);
    }
    Q_EMIT mousePressed(event->button(), event->modifiers(), pos);
}

void TabStrip::mouseMoveEvent(QMouseEvent *event)
{
    // Hover updates on plain moves only because the constructor turned mouse tracking on.
    const int hover = hitTest(event->position().toPoint());
    if (hover != m_hover) {
        m_hover = hover;
        update();
    }
    if (!m_drag)
        return;
    const QPoint global = event->globalPosition().toPoint();
    if (!m_drag->active) {
        const QPoint d = global - m_drag->pressGlobal;
        // The drag starts once the cursor has moved threshold or more on either axis. Example with
        // threshold 10: an offset of (9, 9) stays idle, (10, 0) activates it.
        if (qAbs(d.x()) < m_drag->threshold && qAbs(d.y()) < m_drag->threshold)
            return;
        m_drag->active = true;
    }
    // Outside the strip a drop is refused; inside it is accepted unless a dragOver() listener
    // clears accept.
    bool accept = false;
    if (rect().contains(event->position().toPoint())) {
        accept = true;
        Q_EMIT dragOver(event->position().toPoint(), &accept);
    }
    const Qt::CursorShape shape = accept ? Qt::DragMoveCursor : Qt::ForbiddenCursor;
    // The first active move pushes the override cursor and later moves only change it, so a single
    // one sits on the stack.
    if (m_drag->overrideCursor)
        QGuiApplication::changeOverrideCursor(shape);
    else
        QGuiApplication::setOverrideCursor(shape);
    m_drag->overrideCursor = true;
}

void TabStrip::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_drag)
        return;
    // Read before cancelDrag deletes the state.
    const bool active = m_drag->active;
    cancelDrag();
    // A release that never passed the threshold, or one with the middle button, drops nothing.
    if (!active || (event->button() != Qt::LeftButton && event->button() != Qt::RightButton))
        return;
    const QPoint pos = event->position().toPoint();
    if (!rect().contains(pos))
        return;
    // Listeners are asked again at the release point, because the last move may have been
    // elsewhere.
    bool accept = true;
    Q_EMIT dragOver(pos, &accept);
    if (accept)
        Q_EMIT dropped(pos);
}

void TabStrip::keyPressEvent(QKeyEvent *event)
{
    if (m_drag && event->key() == Qt::Key_Escape) {
        cancelDrag();
        return;
    }
    const int current = m_tabs.currentIndex();
    // Arrow keys step one tab and stop at either end without wrapping.
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Up) {
        if (current > 0)
            chooseTab(current - 1);
        return;
    }
    if (event->key() == Qt::Key_Right || event->key() == Qt::Key_Down) {
        if (current + 1 < m_tabs.count())
            chooseTab(current + 1);
        return;
    }
    QWidget::keyPressEvent(event);
}

void TabStrip::leaveEvent(QEvent *event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void TabStrip::resizeEvent(QResizeEvent *event)
{
    // Row wrapping depends on the width, so the cached layout is invalid after any resize.
    m_layoutValid = false;
    QWidget::resizeEvent(event);
}

void TabStrip::focusOutEvent(QFocusEvent *event)
{
    // Losing focus ends the drag and restores the cursor, so a drag cannot outlive the keyboard
    // grab that Escape needs.
    cancelDrag();
    QWidget::focusOutEvent(event);
}
