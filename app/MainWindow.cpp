// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/MainWindow.h"

#include "app/AppIcon.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "gui/FindAllDialog.h"
#include "gui/FindBar.h"
#include "gui/InputBox.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"
#include "ui_MainWindow.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>
#include <QToolButton>

namespace {

// Where the form layout places the main window. uic gives a top-level form only
// the size of its layout rectangle, so the place is applied here.
constexpr QPoint FormLayoutPosition(182, 102);

QFont formFont()
{
    const QStringList preferred
        = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"), QStringLiteral("IPAGothic")};
    const QStringList families = QFontDatabase::families();
    QFont font;
    for (const QString &family : preferred) {
        if (families.contains(family)) {
            font.setFamily(family);
            break;
        }
    }
    font.setPixelSize(12);
    return font;
}

// A slot that runs one of the window's handlers under the error handler.
auto guarded(MainWindow *window, void (MainWindow::*handler)())
{
    return [window, handler] {
        ErrorHandler::guard([&] { (window->*handler)(); });
    };
}

} // namespace

MainWindow::MainWindow(Session &session, QWidget *parent)
    : QWidget(parent), ui(new Ui::MainWindow), m_session(session)
{
    ui->setupUi(this);
    move(FormLayoutPosition);
    setFont(formFont());
    m_tabStrip = ui->Tab;
    m_editor = ui->Memo;
    createMenus();
    createNoticeBar();
    createFindBar();

    connect(m_tabStrip, &TabStrip::changing, this,
            [this](bool *allow) { ErrorHandler::guard([&] { onTabChanging(allow); }); });
    connect(m_tabStrip, &TabStrip::changed, this, guarded(this, &MainWindow::onTabChanged));
    connect(m_editor, &MemoEdit::changed, this, guarded(this, &MainWindow::onTextEdited));
    connect(m_tabStrip, &TabStrip::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos) {
                ErrorHandler::guard([&] { onTabPressed(button, pos); });
            });
    // Only a tab of this strip can be dropped on it.
    connect(m_tabStrip, &TabStrip::dragOver, this, [](const QPoint &, bool *accept) { *accept = true; });
    connect(m_tabStrip, &TabStrip::dropped, this,
            [this](const QPoint &pos) { ErrorHandler::guard([&] { onTabDropped(pos); }); });
    m_tabStrip->installEventFilter(this);
    ui->TabPanel->installEventFilter(this);
    m_tabStrip->setTabList(&m_session.notebook().tabs(),
                           [this](int index) { m_session.notebook().setCurrentIndex(index); });

    m_tray = new TaskTray(this);
    connect(m_tray, &TaskTray::clicked, this,
            [this](TrayClick click) { ErrorHandler::guard([&] { onTrayClicked(click); }); });
    connect(&m_session, &Session::hotKeyPressed, this, guarded(this, &MainWindow::toggle));
    // The edit area is first in tab order: it has the focus when the window
    // first becomes active.
    m_editor->setFocus();
}

MainWindow::~MainWindow()
{
    // The children outlive this part of the object: nothing they signal while
    // being torn down may reach the handlers.
    m_tabStrip->disconnect(this);
    m_editor->disconnect(this);
    m_tray->disconnect(this);
    // The strip lets go of the notebook's names.
    m_tabStrip->setTabList(nullptr, {});
    delete ui;
}

void MainWindow::createMenus()
{
    m_tabMenu = new QMenu(this);
    m_tabMenu->setObjectName(QStringLiteral("PopupTabMenu"));
    auto addItem = [](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) {
            action->setShortcut(key);
            // Shown beside the caption; dispatched by the tab strip's key filter.
            action->setShortcutContext(Qt::WidgetShortcut);
        }
        return action;
    };
    auto addSeparator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };
    m_newTabAction
        = addItem(m_tabMenu, "PopupTabNew", tr("新規作成(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N));
    m_renameTabAction = addItem(m_tabMenu, "PopupTabRename", tr("名前の変更(&M)"), QKeySequence(Qt::Key_F2));
    m_deleteTabAction
        = addItem(m_tabMenu, "PopupTabDelete", tr("削除(&D)"), QKeySequence(Qt::CTRL | Qt::Key_D));
    addSeparator(m_tabMenu, "N1");
    m_settingsAction = addItem(m_tabMenu, "PopupConfig", tr("設定...(&C)"), QKeySequence(Qt::Key_F12));
    connect(m_tabMenu, &QMenu::aboutToShow, this, guarded(this, &MainWindow::updateTabMenu));
    connect(m_newTabAction, &QAction::triggered, this, guarded(this, &MainWindow::newTab));
    connect(m_renameTabAction, &QAction::triggered, this, guarded(this, &MainWindow::renameTab));
    connect(m_deleteTabAction, &QAction::triggered, this, guarded(this, &MainWindow::deleteTab));
    connect(m_settingsAction, &QAction::triggered, this, guarded(this, &MainWindow::openSettings));

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("PopupTasktray"));
    m_showAction = addItem(m_trayMenu, "PopupTaskTrayShow", tr("表示(&S)"), {});
    addSeparator(m_trayMenu, "N2");
    m_pasteAction = addItem(m_trayMenu, "PopupTaskTrayPaste", tr("貼り付け(&P)"), {});
    addSeparator(m_trayMenu, "N3");
    m_exitAction = addItem(m_trayMenu, "PopupTaskTrayExit", tr("終了(&X)"), {});
    connect(m_showAction, &QAction::triggered, this, guarded(this, &MainWindow::toggleShown));
    connect(m_pasteAction, &QAction::triggered, this, guarded(this, &MainWindow::pasteFromTray));
    connect(m_exitAction, &QAction::triggered, this, guarded(this, &MainWindow::exitProgram));
}

void MainWindow::createNoticeBar()
{
    // Between the tab strip and the edit area. Nothing in it takes the
    // focus: what the user types while it shows goes on into the note.
    m_noticeBar = new QFrame(ui->Panel1);
    m_noticeBar->setObjectName(QStringLiteral("NoticeBar"));
    m_noticeBar->setFrameShape(QFrame::StyledPanel);
    m_noticeBar->setFocusPolicy(Qt::NoFocus);
    m_noticeBar->setBackgroundRole(QPalette::ToolTipBase);
    m_noticeBar->setAutoFillBackground(true);
    auto *layout = new QHBoxLayout(m_noticeBar);
    layout->setContentsMargins(4, 2, 2, 2);
    m_noticeText = new QLabel(m_noticeBar);
    m_noticeText->setObjectName(QStringLiteral("NoticeText"));
    m_noticeText->setWordWrap(true);
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_noticeText->setFocusPolicy(Qt::NoFocus);
    m_noticeText->setForegroundRole(QPalette::ToolTipText);
    layout->addWidget(m_noticeText, 1);
    auto *close = new QToolButton(m_noticeBar);
    close->setObjectName(QStringLiteral("NoticeClose"));
    close->setText(QStringLiteral("×"));
    close->setAccessibleName(tr("閉じる"));
    close->setAutoRaise(true);
    close->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(close, 0, Qt::AlignTop);
    connect(close, &QToolButton::clicked, this, [this] {
        m_noticeBar->hide();
        m_noticeText->clear();
    });
    m_noticeBar->hide();
    if (auto *panel = qobject_cast<QBoxLayout *>(ui->Panel1->layout()))
        panel->insertWidget(1, m_noticeBar);
}

void MainWindow::createFindBar()
{
    // Under the edit area, hidden until Ctrl+F.
    m_findBar = new FindBar(m_editor, ui->Panel1);
    if (auto *panel = qobject_cast<QBoxLayout *>(ui->Panel1->layout()))
        panel->addWidget(m_findBar);
    connect(m_findBar, &FindBar::findAllRequested, this, guarded(this, &MainWindow::findInAllNotes));
}

void MainWindow::findInAllNotes()
{
    // Every note's text, the edit area's included: notes the start has not
    // read yet are read now.
    const QList<TabText> &notes = m_session.tabTexts();
    const QList<QByteArray> tabs = m_tabStrip->tabs().names();
    QStringList names;
    QList<QByteArray> texts;
    for (int i = 0; i < tabs.size() && i < notes.size(); ++i) {
        names.append(m_tabStrip->tabText(i));
        texts.append(notes.at(i).text);
    }
    std::optional<SearchHit> hit;
    {
        FindAllDialog dialog(names, texts, this);
        // Modal to this window only, as the rename box.
        dialog.setWindowModality(Qt::WindowModal);
        const QString selected = m_findBar->selectedWord();
        dialog.setWord(selected.isEmpty() ? m_findBar->word() : selected);
        dialog.setCaseSensitivity(m_findBar->caseSensitivity());
        if (!dialog.word().isEmpty())
            dialog.search();
        if (dialog.exec() != QDialog::Accepted)
            return;
        hit = dialog.chosenHit();
        m_findBar->setWord(dialog.word());
        m_findBar->setCaseSensitivity(dialog.caseSensitivity());
    }
    if (!hit)
        return;
    // Another program may have changed the tabs while the list was open: the
    // hit's tab is found by its name.
    const QByteArray name = tabs.value(hit->note);
    int index = hit->note;
    if (m_tabStrip->tabs().names().value(index) != name)
        index = int(m_tabStrip->tabs().names().indexOf(name));
    if (index < 0)
        return;
    m_tabStrip->chooseTab(index);
    if (m_tabStrip->tabIndex() != index)
        return;
    // From the hit's place on: the same hit, or the next one where the text
    // changed meanwhile.
    m_findBar->showHitFrom(hit->offset);
}

// ---------------------------------------------------------------- what the session asks

void MainWindow::showNotice(const QString &text)
{
    const QString message = ErrorHandler::formatMessage(text);
    // Printed too, as every message is, for a window nobody looks at.
    qWarning("%s: %s", qPrintable(ErrorHandler::applicationTitle()), qPrintable(message));
    // Notices since the bar was last closed stay together, newest last; the
    // bar keeps the last few (every one is printed as well).
    constexpr int Kept = 5;
    QStringList lines;
    if (!m_noticeBar->isHidden() && !m_noticeText->text().isEmpty())
        lines = m_noticeText->text().split(QLatin1Char('\n'));
    lines += message.split(QLatin1Char('\n'));
    if (lines.size() > Kept)
        lines = lines.mid(lines.size() - Kept);
    m_noticeText->setText(lines.join(QLatin1Char('\n')));
    m_noticeBar->setVisible(true);
}

void MainWindow::addTrayIcon()
{
    const QIcon picture = appIcon();
    setWindowIcon(picture);
    m_tray->addIcon(picture, m_trayMenu);
}

void MainWindow::removeTrayIcon()
{
    m_tray->removeIcon();
}

void MainWindow::addFirstTab()
{
    if (m_newTabAction->isEnabled())
        m_newTabAction->trigger();
}

void MainWindow::installMinimize()
{
    m_minimizeHookInstalled = true;
    updateEditLock();
}

// The edit area's text reaches the selected tab's entry lazily: a keystroke
// only marks it pending, and everything that reads or rearranges the entries
// takes it over first, so the cost of typing does not grow with the note.
void MainWindow::commitEdit()
{
    if (!m_editPending)
        return;
    m_editPending = false;
    const int index = m_tabStrip->tabIndex();
    if (index < 0)
        return;
    m_session.notebook().storeText(index, m_editor->text());
}

int MainWindow::shownTab() const
{
    return m_tabStrip->tabIndex();
}

void MainWindow::showTab()
{
    const int index = m_tabStrip->tabIndex();
    if (index >= 0) {
        // Showing a tab's own text changes nothing in the notebook.
        // Each note keeps its own document in the edit area, so coming back to
        // a long note costs no rebuilding of its text.
        m_session.readNote(index);
        const Notebook &notebook = m_session.notebook();
        m_showingTab = true;
        m_editor->showNote(notebook.names().at(index), notebook.texts().at(index).text);
        m_showingTab = false;
    }
    updateEditLock();
    nameEditor();
}

void MainWindow::nameEditor()
{
    // Screen readers name the edit area after the note it shows.
    const QString name = m_tabStrip->tabText(m_tabStrip->tabIndex());
    if (m_editor->accessibleName() != name)
        m_editor->setAccessibleName(name);
}

void MainWindow::showTakenInText(int index)
{
    // A tab being chosen: the edit area still shows the tab left, and the
    // chosen one is shown next with its new text.
    if (m_choosingTab)
        return;
    m_showingTab = true;
    m_editor->replaceText(m_session.notebook().texts().at(index).text);
    m_showingTab = false;
    // Read again, it may have become read-only (past the note limits, in no
    // known encoding).
    updateEditLock();
}

void MainWindow::updateEditLock()
{
    const Notebook &notebook = m_session.notebook();
    const int index = m_tabStrip->tabIndex();
    m_editor->setInputLocked(!notebook.isEditable(index));
    // A tab whose note was not loaded says why where its text would be.
    const QList<TabText> &texts = notebook.texts();
    const bool setAside = index >= 0 && index < texts.size() && texts.at(index).isReadOnly();
    m_editor->setPlaceholderText(setAside ? texts.at(index).readOnlyReason : QString());
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program; it never asks.
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------- tray, hot key and visibility

bool MainWindow::trayIconPresent() const
{
    return m_tray->iconPresent();
}

void MainWindow::applicationMinimize()
{
    if (m_appMinimized)
        return;
    m_appMinimized = true;
    if (m_minimizeHookInstalled)
        minimizeToTray();
    else
        showMinimized();
}

void MainWindow::applicationRestore()
{
    if (!m_appMinimized)
        return;
    m_appMinimized = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void MainWindow::minimizeToTray()
{
    // Hidden, the window comes back from the tray, the hot key or another
    // copy's --show and --toggle. With neither a tray nor a hot key a minimise
    // from the title bar leaves it minimised, where the desktop's own task
    // list still reaches it.
    if (trayIconPresent() || m_session.hotKeyWorks() || m_hideRequested)
        hide();
    else if (!isMinimized())
        showMinimized();
    m_visibility = Visibility::Hidden;
}

void MainWindow::showFromTray()
{
    // A Wayland client cannot take its window out of the minimised state:
    // mapped anew, it comes back as a normal window.
    if (isMinimized() && QGuiApplication::platformName() == QLatin1String("wayland"))
        hide();
    applicationRestore();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    m_visibility = Visibility::Shown;
    // A window manager that iconifies a dialog together with the window it
    // belongs to (openbox, from the dialog's title bar) leaves it iconified:
    // with no task bar to bring it back, the window would wait on a dialog
    // that cannot be reached.
    if (QWidget *dialog = QApplication::activeModalWidget()) {
        if (dialog->isMinimized())
            dialog->setWindowState(dialog->windowState() & ~Qt::WindowMinimized);
        dialog->show();
        dialog->raise();
        dialog->activateWindow();
    }
}

void MainWindow::hideToTray()
{
    // Asked for (tray, hot key, another copy): always unmapped, so that the
    // same ways show it again.
    m_hideRequested = true;
    applicationMinimize();
    m_hideRequested = false;
    m_visibility = Visibility::Hidden;
}

void MainWindow::toggle()
{
    if (m_visibility == Visibility::Hidden)
        showFromTray();
    else
        hideToTray();
}

void MainWindow::onTrayClicked(TrayClick click)
{
    switch (click) {
    case TrayClick::LeftPress:
        toggle();
        break;
    case TrayClick::RightPress:
        m_trayMenu->exec(QCursor::pos());
        break;
    case TrayClick::DoubleClick:
    case TrayClick::Other:
        break;
    }
}

void MainWindow::toggleShown()
{
    onTrayClicked(TrayClick::LeftPress);
}

void MainWindow::pasteFromTray()
{
    // The clipboard's text as it is now, read when the item is chosen and
    // inserted as plain text: the edit area's own paste would take the
    // clipboard's data offer, which a hidden Wayland window may no longer hold.
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text(QClipboard::Clipboard) : QString();
    if (text.isEmpty())
        return;
    m_editor->insertPlainTextAtCaret(text);
}

void MainWindow::exitProgram()
{
    close();
}

namespace {

Q_LOGGING_CATEGORY(lcActivation, "quillet.activation", QtInfoMsg)

// A Wayland compositor gives the focus to a window only for a token it made
// (for the start of a program, a launcher's click): the one a later start was
// given stands for this activation. Qt's Wayland plugin takes it from the
// environment when the window asks for the focus, once; what it leaves is
// removed at the end of the scope. X11 needs none.
class ActivationTokenScope
{
public:
    explicit ActivationTokenScope(const QByteArray &token)
    {
        if (token.isEmpty() || QGuiApplication::platformName() != QLatin1String("wayland"))
            return;
        qCDebug(lcActivation) << "activation token from another start:" << token;
        m_set = qputenv("XDG_ACTIVATION_TOKEN", token);
    }
    ~ActivationTokenScope()
    {
        if (m_set)
            qunsetenv("XDG_ACTIVATION_TOKEN");
    }
    ActivationTokenScope(const ActivationTokenScope &) = delete;
    ActivationTokenScope &operator=(const ActivationTokenScope &) = delete;

private:
    bool m_set = false;
};

} // namespace

void MainWindow::showFromAnotherCopy(const QByteArray &activationToken)
{
    const ActivationTokenScope scope(activationToken);
    if (m_visibility == Visibility::Hidden) {
        showFromTray();
    } else {
        raise();
        activateWindow();
    }
}

void MainWindow::toggleFromAnotherCopy(const QByteArray &activationToken)
{
    const ActivationTokenScope scope(activationToken);
    toggleShown();
}

void MainWindow::hideFromAnotherCopy()
{
    // Shown: the tray click hides it.
    if (m_visibility == Visibility::Shown)
        toggleShown();
}

void MainWindow::startInTray()
{
    const Settings *settings = m_session.settings();
    if (!settings || !settings->startInTray || m_trayStartDone)
        return;
    m_trayStartDone = true;
    // With no tray to hide in, the window stays on the screen.
    if (!trayIconPresent())
        return;
    applicationMinimize();
    m_visibility = Visibility::Hidden;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Hiding from inside a paint is not safe in Qt: take the step right after it.
    const Settings *settings = m_session.settings();
    if (!m_paintStepQueued && settings && settings->startInTray && !m_trayStartDone) {
        m_paintStepQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_paintStepQueued = false;
            ErrorHandler::guard([&] { startInTray(); });
        });
    }
}

void MainWindow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        m_session.queueOutsideLook();
    if (event->type() != QEvent::WindowStateChange)
        return;
    // What the window manager did counts, not only what the program last
    // asked: a window iconified or restored from its title bar, the window
    // menu or a task bar is hidden or shown for the next hot key or tray press.
    if (isMinimized()) {
        m_visibility = Visibility::Hidden;
        // A minimise goes through the program's own minimise, which hides to
        // the tray.
        if (m_minimizeHookInstalled && !m_appMinimized) {
            m_appMinimized = true;
            QTimer::singleShot(0, this, guarded(this, &MainWindow::minimizeToTray));
        }
    } else if (isVisible()) {
        m_appMinimized = false;
        m_visibility = Visibility::Shown;
    }
}

void MainWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Mapped again, by the program or by the window manager. Qt also sends
    // a show event to a hidden window that leaves the minimised state (a
    // window manager clearing the state of a window hidden to the tray).
    if (isVisible() && !isMinimized())
        m_visibility = Visibility::Shown;
    m_session.queueOutsideLook();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Unmapped by someone else (a window manager withdrawing it).
    if (event->spontaneous())
        m_visibility = Visibility::Hidden;
}

// ---------------------------------------------------------------- tab dragging

void MainWindow::onTabPressed(Qt::MouseButton button, const QPoint &pos)
{
    if (button != Qt::LeftButton)
        return;
    m_dragTabIndex = m_tabStrip->hitTest(pos);
    m_tabStrip->beginDrag(5);
}

void MainWindow::onTabDropped(const QPoint &pos)
{
    const int target = m_tabStrip->hitTest(pos);
    if (target == -1)
        return;
    moveTab(m_dragTabIndex, target);
    onTabChanged();
}

// ---------------------------------------------------------------- tab menu and keys

void MainWindow::openTabMenu(const QPoint &globalPos)
{
    // aboutToShow runs updateTabMenu before the menu appears.
    m_tabMenu->exec(globalPos);
}

QAction *MainWindow::tabMenuItemFor(const QKeyEvent *event) const
{
    if (event->key() == Qt::Key_unknown || event->key() == 0)
        return nullptr;
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    for (QAction *item : m_tabMenu->actions()) {
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return item;
    }
    return nullptr;
}

bool MainWindow::dispatchTabShortcut(QKeyEvent *event)
{
    QAction *item = tabMenuItemFor(event);
    if (!item)
        return false;
    // The enabling rule runs before the item is looked at; the key is used
    // up even when the item turns out disabled.
    ErrorHandler::guard([&] { updateTabMenu(); });
    if (item->isEnabled())
        item->trigger();
    return true;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    // While a tab is dragged the keys belong to the drag (Esc cancels it).
    if (watched == m_tabStrip && !m_tabStrip->isDragging()
        && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            // The menu's keys come to the strip as key presses.
            if (!tabMenuItemFor(key))
                return false;
            event->accept();
            return true;
        }
        return dispatchTabShortcut(key);
    }
    if ((watched == m_tabStrip || watched == ui->TabPanel) && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        const QPoint at = menuEvent->reason() == QContextMenuEvent::Keyboard
            ? m_tabStrip->mapToGlobal(QPoint(0, 0))
            : menuEvent->globalPos();
        openTabMenu(at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- notebook operations

void MainWindow::newTab()
{
    commitEdit();
    m_session.notebook().addNew();
    updateEditLock();
    nameEditor();
    m_session.noteChanged();
}

void MainWindow::renameTab()
{
    Notebook &notebook = m_session.notebook();
    const QByteArray current = m_tabStrip->tabs().at(m_tabStrip->tabIndex());
    notebook.checkWritable();
    const QString shown = QString::fromUtf8(current);
    InputBox box(tr("タブの名前の変更"), tr("タブの名前を変更してください"), shown, this);
    // Modal to this window only: the tray icon is a window of its own and
    // keeps answering while the box is open.
    box.setWindowModality(Qt::WindowModal);
    QByteArray result = current;
    if (box.exec() == QDialog::Accepted && box.entry()->text() != shown)
        result = box.entry()->text().toUtf8();

    commitEdit();
    const int index = m_tabStrip->tabIndex();
    if (notebook.rename(index, result)) {
        m_editor->renameNote(current, notebook.names().at(index));
        nameEditor();
        m_session.noteChanged();
    }
}

void MainWindow::deleteTab()
{
    commitEdit();
    const int index = m_tabStrip->tabIndex();
    const QByteArray name = m_session.notebook().names().value(index);
    m_session.notebook().remove(index);
    // A new note of the same name starts with a document of its own.
    m_editor->forgetNote(name);
    updateEditLock();
    nameEditor();
    m_session.noteChanged();
}

void MainWindow::updateTabMenu()
{
    const bool any = m_tabStrip->tabs().count() > 0;
    m_renameTabAction->setEnabled(any);
    m_deleteTabAction->setEnabled(any);
}

void MainWindow::onTabChanging(bool *allowChange)
{
    m_editPending = false;
    const int index = m_tabStrip->tabIndex();
    if (index >= 0)
        m_session.notebook().storeText(index, m_editor->text());
    *allowChange = true;
}

void MainWindow::onTabChanged()
{
    // The chosen note and the list: every other note is looked at when
    // chosen and before every save.
    {
        m_choosingTab = true;
        const auto chosen = qScopeGuard([this] { m_choosingTab = false; });
        m_session.takeInOutsideChanges(Session::LookScope::ShownNote);
    }
    showTab();
    m_session.reportWithNotices({});
}

void MainWindow::onTextEdited()
{
    if (m_tabStrip->tabIndex() < 0 || m_showingTab)
        return;
    m_editPending = true;
    m_session.noteChanged();
}

void MainWindow::moveTab(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    commitEdit();
    m_session.notebook().move(fromIndex, toIndex);
    updateEditLock();
    nameEditor();
    m_session.noteChanged();
}

void MainWindow::openSettings()
{
    Settings *settings = m_session.settings();
    if (!settings)
        return;
    int result = QDialog::Rejected;
    {
        SettingsDialog dialog(*settings, this);
        // Modal to this window only, as the rename box.
        dialog.setWindowModality(Qt::WindowModal);
        result = dialog.exec();
    }
    m_session.applyHotKeySettings(result == QDialog::Accepted);
}
