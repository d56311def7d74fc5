#include "app/Main.h"

#include "app/AppIcon.h"
#include "core/Failure.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "gui/InputBox.h"
#include "gui/MemoEdit.h"
#include "gui/TabStrip.h"
#include "settings/UConfig.h"
#include "settings/UInfo.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTimer>

#include <cstdio>
#include <new>
#include <utility>

TQuilletForm *QuilletForm = nullptr;
TInfo *Info = nullptr;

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

// A slot that runs one of the form's handlers under the error handler.
auto guarded(TQuilletForm *form, void (TQuilletForm::*handler)())
{
    return [form, handler] {
        ErrorHandler::guard([&] { (form->*handler)(); });
    };
}

} // namespace

TQuilletForm::TQuilletForm(const QString &executablePath, QWidget *parent)
    : QWidget(parent), ui(new Ui::TQuilletForm)
{
    QuilletForm = this;
    ui->setupUi(this);
    move(FormLayoutPosition);
    setFont(formFont());
    Tab = ui->Tab;
    Memo = ui->Memo;
    Panel1 = ui->Panel1;
    TabPanel = ui->TabPanel;
    createMenus();

    connect(Tab, &TabStrip::changing, this,
            [this](bool *allow) { ErrorHandler::guard([&] { TabChanging(allow); }); });
    connect(Tab, &TabStrip::changed, this, guarded(this, &TQuilletForm::TabChange));
    connect(Memo, &MemoEdit::changed, this, guarded(this, &TQuilletForm::MemoChange));
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveDelayMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, guarded(this, &TQuilletForm::Autosave));

    connect(Tab, &TabStrip::mousePressed, this,
            [this](Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos) {
                ErrorHandler::guard([&] { TabMouseDown(button, shift, pos); });
            });
    connect(Tab, &TabStrip::dragOver, this, [this](const QPoint &pos, bool *accept) {
        ErrorHandler::guard([&] { TabDragOver(Tab, pos, accept); });
    });
    connect(Tab, &TabStrip::dropped, this,
            [this](const QPoint &pos) { ErrorHandler::guard([&] { TabDragDrop(pos); }); });
    Tab->installEventFilter(this);
    TabPanel->installEventFilter(this);

    Tab->setTabList(&m_notebook.tabs());
    m_tray = new TaskTray(this);
    connect(m_tray, &TaskTray::hotKey, this, [this](int id) { ErrorHandler::guard([&] { WMHotKey(id); }); });
    connect(m_tray, &TaskTray::trayMessage, this,
            [this](int message) { ErrorHandler::guard([&] { WMTaskTray(message); }); });
    connect(m_tray, &TaskTray::hotKeyRefused, this, [this](int, const QString &message) {
        if (std::exchange(m_reportHotKeyRefusal, false))
            ErrorHandler::report(message);
    });

    m_executablePath = executablePath;
    FormCreate();
    // The edit area is first in tab order: it has the focus when the window
    // first becomes active.
    Memo->setFocus();
}

TQuilletForm::~TQuilletForm()
{
    hide();
    FormDestroy();
    // The children outlive this part of the object: nothing they signal while
    // being torn down may reach the handlers.
    Tab->disconnect(this);
    Memo->disconnect(this);
    m_tray->disconnect(this);
    // The strip goes after the notebook whose names it shows.
    Tab->setTabList(nullptr);
    if (QuilletForm == this)
        QuilletForm = nullptr;
    delete ui;
}

void TQuilletForm::step(const QString &name)
{
    m_lifeCycleLog.append(name);
    Q_EMIT lifeCycleStep(name);
}

void TQuilletForm::createMenus()
{
    PopupTabMenu = new QMenu(this);
    PopupTabMenu->setObjectName(QStringLiteral("PopupTabMenu"));
    auto addItem = [this](QMenu *menu, const char *name, const QString &caption, const QKeySequence &key) {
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
        QAction *separator = menu->addSeparator();
        separator->setObjectName(QLatin1String(name));
        return separator;
    };
    PopupTabNew = addItem(PopupTabMenu, "PopupTabNew", QStringLiteral("新規作成(&N)"),
                          QKeySequence(Qt::CTRL | Qt::Key_N));
    PopupTabRename
        = addItem(PopupTabMenu, "PopupTabRename", QStringLiteral("名前の変更(&M)"), QKeySequence(Qt::Key_F2));
    PopupTabDelete = addItem(PopupTabMenu, "PopupTabDelete", QStringLiteral("削除(&D)"),
                             QKeySequence(Qt::CTRL | Qt::Key_D));
    N1 = addSeparator(PopupTabMenu, "N1");
    PopupConfig
        = addItem(PopupTabMenu, "PopupConfig", QStringLiteral("設定...(&C)"), QKeySequence(Qt::Key_F12));
    connect(PopupTabMenu, &QMenu::aboutToShow, this, guarded(this, &TQuilletForm::PopupTabMenuPopup));
    connect(PopupTabNew, &QAction::triggered, this, guarded(this, &TQuilletForm::PopupTabNewClick));
    connect(PopupTabRename, &QAction::triggered, this, guarded(this, &TQuilletForm::PopupTabRenameClick));
    connect(PopupTabDelete, &QAction::triggered, this, guarded(this, &TQuilletForm::PopupTabDeleteClick));
    connect(PopupConfig, &QAction::triggered, this, guarded(this, &TQuilletForm::PopupConfigClick));

    PopupTasktray = new QMenu(this);
    PopupTasktray->setObjectName(QStringLiteral("PopupTasktray"));
    PopupTaskTrayShow = addItem(PopupTasktray, "PopupTaskTrayShow", QStringLiteral("表示(&S)"), {});
    N2 = addSeparator(PopupTasktray, "N2");
    PopupTaskTrayPaste = addItem(PopupTasktray, "PopupTaskTrayPaste", QStringLiteral("貼り付け(&P)"), {});
    N3 = addSeparator(PopupTasktray, "N3");
    PopupTaskTrayExit = addItem(PopupTasktray, "PopupTaskTrayExit", QStringLiteral("終了(&X)"), {});
    connect(PopupTaskTrayShow, &QAction::triggered, this,
            guarded(this, &TQuilletForm::PopupTaskTrayShowClick));
    connect(PopupTaskTrayPaste, &QAction::triggered, this,
            guarded(this, &TQuilletForm::PopupTaskTrayPasteClick));
    connect(PopupTaskTrayExit, &QAction::triggered, this,
            guarded(this, &TQuilletForm::PopupTaskTrayExitClick));
}

// ---------------------------------------------------------------- life cycle

void TQuilletForm::FormCreate()
{
    step(QStringLiteral("CreateInfo"));
    try {
        Info = new TInfo(this, m_executablePath);
    } catch (const Failure &failure) {
        // Without its settings the program cannot run safely: writing anything at
        // exit would overwrite the user's files with defaults.
        m_startFailed = true;
        ErrorHandler::report(failure.message());
        return;
    }

    step(QStringLiteral("LoadNotebook"));
    ErrorHandler::guard([&] { LoadNotebook(Info->TabsFileName, Info->MemoDir); });

    step(QStringLiteral("TabChange"));
    try {
        // The files were just read: nothing to look at again.
        showTab();
    } catch (...) {
        // Showing the first tab may fail; start-up goes on regardless.
    }

    step(QStringLiteral("LoadSettings"));
    try {
        Info->LoadSettings();
    } catch (const Failure &failure) {
        m_startFailed = true;
        ErrorHandler::report(failure.message());
        return;
    }

    if (Info->HotKeyUsed) {
        step(QStringLiteral("RegisterHotKey"));
        // A combination held by another program stays silent here; a refusal
        // that the desktop sends later is shown once.
        m_reportHotKeyRefusal = true;
        RegisterHotKey();
    }
    step(QStringLiteral("AddTrayIcon"));
    AddTrayIcon();
    if (Info->RunTaskTray) {
        step(QStringLiteral("HideTaskbarButton"));
        HideTaskbarButton();
    }
    if (Tab->tabs().count() == 0 && !m_notebook.isReadOnly()) {
        step(QStringLiteral("PopupTabNew"));
        if (PopupTabNew->isEnabled())
            PopupTabNew->trigger();
    }
    step(QStringLiteral("InstallAppMinimize"));
    InstallAppMinimize();
    updateMemoLock();
}

void TQuilletForm::FormDestroy()
{
    m_autosaveTimer->stop();
    if (!Info)
        return;
    // Every step runs even when an earlier one failed, so a failed notebook save
    // still writes the settings and releases the hot key and the icon.
    step(QStringLiteral("SaveNotebook"));
    ErrorHandler::guard([&] { SaveNotebook(Info->TabsFileName, Info->MemoDir); });
    // A folder that cannot be written was named at the start; the settings
    // beside the notebook cannot be written there either.
    const bool settingsWritable
        = !m_notebook.isReadOnly() || QFileInfo(QFileInfo(Info->IniFileName).absolutePath()).isWritable();
    if (!m_startFailed && settingsWritable) {
        step(QStringLiteral("SaveSettings"));
        ErrorHandler::guard([&] { Info->SaveSettings(); });
    }
    step(QStringLiteral("ReleaseHotKey"));
    ErrorHandler::guard([&] { ReleaseHotKey(); });
    step(QStringLiteral("RemoveTrayIcon"));
    ErrorHandler::guard([&] { RemoveTrayIcon(); });
    step(QStringLiteral("FreeInfo"));
    delete Info;
    Info = nullptr;
}

void TQuilletForm::closeEvent(QCloseEvent *event)
{
    // Closing the main window ends the program; it never asks.
    event->accept();
    QCoreApplication::quit();
}

// ---------------------------------------------------------------- tray, hot key and visibility

bool TQuilletForm::RegisterHotKey()
{
    return m_tray->RegisterHotKey(1, Info->HotKeyModifiers, Info->HotKeyVk);
}

void TQuilletForm::ReleaseHotKey()
{
    m_tray->ReleaseHotKey(1);
}

void TQuilletForm::AddTrayIcon()
{
    Info->TrayIconData.window = this;
    Info->TrayIconData.id = 1;
    Info->TrayIconData.callbackMessage = TaskTrayMessage;
    Info->TrayIconData.icon = appIcon();
    Info->TrayIconData.tip.clear();
    setWindowIcon(Info->TrayIconData.icon);
    m_tray->AddTrayIcon(Info->TrayIconData, PopupTasktray);
}

void TQuilletForm::RemoveTrayIcon()
{
    m_tray->RemoveTrayIcon();
}

bool TQuilletForm::trayIconPresent() const
{
    return m_tray->iconPresent();
}

void TQuilletForm::HideTaskbarButton()
{
    // On X11 the task-bar button belongs to the main window, which is not shown
    // yet at this point: nothing to take away.
}

void TQuilletForm::InstallAppMinimize()
{
    m_minimizeHookInstalled = true;
}

void TQuilletForm::ApplicationMinimize()
{
    if (m_appMinimized)
        return;
    m_appMinimized = true;
    if (m_minimizeHookInstalled)
        AppMinimize();
    else
        showMinimized();
}

void TQuilletForm::ApplicationRestore()
{
    if (!m_appMinimized)
        return;
    m_appMinimized = false;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
}

void TQuilletForm::AppMinimize()
{
    // Without a tray to come back from, the window is only minimised, so the
    // program can never be lost.
    if (trayIconPresent())
        hide();
    else if (!isMinimized())
        showMinimized();
    Application::Tag = 1;
}

void TQuilletForm::ShowStep()
{
    ApplicationRestore();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    Application::Tag = 0;
}

void TQuilletForm::HideStep()
{
    ApplicationMinimize();
    Application::Tag = 1;
}

void TQuilletForm::Toggle()
{
    if (Application::Tag == 1)
        ShowStep();
    else
        HideStep();
}

void TQuilletForm::WMHotKey(int id)
{
    if (id == 1)
        Toggle();
}

void TQuilletForm::WMTaskTray(int mouseMessage)
{
    const QPoint cursor = QCursor::pos();
    if (mouseMessage == LeftButtonDown)
        Toggle();
    else if (mouseMessage == RightButtonDown)
        PopupTasktray->exec(cursor);
}

void TQuilletForm::PopupTaskTrayShowClick()
{
    WMTaskTray(LeftButtonDown);
}

void TQuilletForm::PopupTaskTrayPasteClick()
{
    Memo->pasteFromClipboard();
}

void TQuilletForm::PopupTaskTrayExitClick()
{
    close();
}

void TQuilletForm::ShowFromAnotherCopy()
{
    if (Application::Tag == 1) {
        ShowStep();
    } else {
        raise();
        activateWindow();
    }
}

void TQuilletForm::FormPaint()
{
    if (!Info || !Info->RunTaskTray || TrayStartDone != 0)
        return;
    TrayStartDone = 1;
    // With no tray to hide in, the window stays on the screen.
    if (!trayIconPresent())
        return;
    ApplicationMinimize();
    Application::Tag = 1;
}

void TQuilletForm::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    // Hiding from inside a paint is not safe in Qt: take the step right after it.
    if (!m_paintStepQueued && Info && Info->RunTaskTray && TrayStartDone == 0) {
        m_paintStepQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_paintStepQueued = false;
            ErrorHandler::guard([&] { FormPaint(); });
        });
    }
}

void TQuilletForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        queueOutsideLook();
    if (event->type() != QEvent::WindowStateChange)
        return;
    // A minimise from the title bar, the window menu or the task bar goes
    // through the program's own minimise, which hides to the tray.
    if (isMinimized() && m_minimizeHookInstalled && !m_appMinimized) {
        m_appMinimized = true;
        QTimer::singleShot(0, this, guarded(this, &TQuilletForm::AppMinimize));
    } else if (!isMinimized() && m_appMinimized && isVisible()) {
        m_appMinimized = false;
    }
}

void TQuilletForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    queueOutsideLook();
}

// ---------------------------------------------------------------- tab dragging

void TQuilletForm::TabMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &pos)
{
    if (button != Qt::LeftButton)
        return;
    DragTabIndex = Tab->hitTest(pos);
    Tab->beginDrag(5);
}

void TQuilletForm::TabDragOver(QObject *sender, const QPoint &, bool *accept)
{
    *accept = qobject_cast<TabStrip *>(sender) != nullptr;
}

void TQuilletForm::TabDragDrop(const QPoint &pos)
{
    const int target = Tab->hitTest(pos);
    if (target == -1)
        return;
    MoveTab(DragTabIndex, target);
    TabChange();
}

// ---------------------------------------------------------------- tab menu and keys

void TQuilletForm::openTabMenu(const QPoint &globalPos)
{
    // aboutToShow runs PopupTabMenuPopup before the menu appears.
    PopupTabMenu->exec(globalPos);
}

QAction *TQuilletForm::tabMenuItemFor(const QKeyEvent *event) const
{
    if (event->key() == Qt::Key_unknown || event->key() == 0)
        return nullptr;
    const QKeySequence pressed(
        QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    for (QAction *item : PopupTabMenu->actions()) {
        if (!item->shortcut().isEmpty() && item->shortcut() == pressed)
            return item;
    }
    return nullptr;
}

bool TQuilletForm::dispatchTabShortcut(QKeyEvent *event)
{
    QAction *item = tabMenuItemFor(event);
    if (!item)
        return false;
    // The enabling rule runs before the item is looked at; the key is used
    // up even when the item turns out disabled.
    ErrorHandler::guard([&] { PopupTabMenuPopup(); });
    if (item->isEnabled())
        item->trigger();
    return true;
}

bool TQuilletForm::eventFilter(QObject *watched, QEvent *event)
{
    // While a tab is dragged the keys belong to the drag (Esc cancels it).
    if (watched == Tab && !Tab->isDragging()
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
    if ((watched == Tab || watched == TabPanel) && event->type() == QEvent::ContextMenu) {
        auto *menuEvent = static_cast<QContextMenuEvent *>(event);
        const QPoint at = menuEvent->reason() == QContextMenuEvent::Keyboard ? Tab->mapToGlobal(QPoint(0, 0))
                                                                             : menuEvent->globalPos();
        openTabMenu(at);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------- notebook operations

void TQuilletForm::updateMemoLock()
{
    const int index = Tab->tabIndex();
    Memo->setInputLocked(!m_notebook.isEditable(index));
    // A tab whose note was not loaded says why where its text would be.
    const QList<TabText> &texts = m_notebook.texts();
    const bool setAside = index >= 0 && index < texts.size() && texts.at(index).readOnly;
    Memo->setPlaceholderText(setAside ? texts.at(index).readOnlyReason : QString());
}

// The edit area's text reaches the selected tab's entry lazily: a keystroke
// only marks it pending, and everything that reads or rearranges the entries
// takes it over first, so the cost of typing does not grow with the note.
void TQuilletForm::syncMemo()
{
    if (!m_memoPending)
        return;
    m_memoPending = false;
    const int index = Tab->tabIndex();
    if (index < 0)
        return;
    m_notebook.storeText(index, Memo->text());
}

QList<TabText> &TQuilletForm::tabTexts()
{
    syncMemo();
    return m_notebook.texts();
}

void TQuilletForm::notebookChanged()
{
    m_autosaveTimer->start();
    nameMemo();
}

void TQuilletForm::nameMemo()
{
    // Screen readers name the edit area after the note it shows.
    const QString name = Tab->tabText(Tab->tabIndex());
    if (Memo->accessibleName() != name)
        Memo->setAccessibleName(name);
}

void TQuilletForm::PopupTabNewClick()
{
    syncMemo();
    m_notebook.addNew();
    updateMemoLock();
    notebookChanged();
}

void TQuilletForm::PopupTabRenameClick()
{
    const QByteArray current = Tab->tabs().at(Tab->tabIndex());
    m_notebook.checkWritable();
    const QString shown = QString::fromUtf8(current);
    InputBox box(QStringLiteral("タブの名前の変更"), QStringLiteral("タブの名前を変更してください"), shown,
                 this);
    QByteArray result = current;
    if (box.exec() == QDialog::Accepted && box.entry()->text() != shown)
        result = box.entry()->text().toUtf8();

    syncMemo();
    if (m_notebook.rename(Tab->tabIndex(), result))
        notebookChanged();
}

void TQuilletForm::PopupTabDeleteClick()
{
    syncMemo();
    m_notebook.remove(Tab->tabIndex());
    updateMemoLock();
    notebookChanged();
}

void TQuilletForm::PopupTabMenuPopup()
{
    const bool any = Tab->tabs().count() > 0;
    PopupTabRename->setEnabled(any);
    PopupTabDelete->setEnabled(any);
}

void TQuilletForm::TabChanging(bool *allowChange)
{
    m_memoPending = false;
    const int index = Tab->tabIndex();
    if (index >= 0)
        m_notebook.storeText(index, Memo->text());
    *allowChange = true;
}

void TQuilletForm::TabChange()
{
    takeInOutsideChanges();
    showTab();
    reportWithNotices({});
}

void TQuilletForm::showTab()
{
    const int index = Tab->tabIndex();
    if (index >= 0) {
        // Showing a tab's own text changes nothing in the notebook.
        m_showingTab = true;
        Memo->setText(m_notebook.texts().at(index).text);
        m_showingTab = false;
    }
    updateMemoLock();
    nameMemo();
}

void TQuilletForm::MemoChange()
{
    if (Tab->tabIndex() < 0 || m_showingTab)
        return;
    m_memoPending = true;
    notebookChanged();
}

void TQuilletForm::MoveTab(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    syncMemo();
    m_notebook.move(fromIndex, toIndex);
    updateMemoLock();
    notebookChanged();
}

void TQuilletForm::PopupConfigClick()
{
    int result = QDialog::Rejected;
    {
        TConfig dialog(*Info, this);
        Config = &dialog;
        result = dialog.exec();
        Config = nullptr;
    }
    // The hot key follows the settings at once: released, and registered again
    // only while it is enabled, so clearing the box turns it off now.
    ReleaseHotKey();
    m_reportHotKeyRefusal = false;
    if (!Info->HotKeyUsed)
        return;
    if (m_tray->hotKeyAnswersLater()) {
        m_reportHotKeyRefusal = result == QDialog::Accepted;
        RegisterHotKey();
        return;
    }
    if (!RegisterHotKey() && result == QDialog::Accepted && m_tray->hotKeysAvailable()) {
        throw Failure(QStringLiteral("ホットキーを登録できませんでした。"
                                     "ほかのプログラムが同じ組み合わせを使っているか、"
                                     "このキーボードにないキーです"));
    }
}

// ---------------------------------------------------------------- notebook files

void TQuilletForm::LoadNotebook(const QString &tabsFileName, const QString &memoDir)
{
    const auto lock = qScopeGuard([this] { updateMemoLock(); });
    m_notebook.load(tabsFileName, memoDir);
}

void TQuilletForm::SaveNotebook(const QString &tabsFileName, const QString &memoDir)
{
    syncMemo();
    QStringList messages;
    try {
        m_notebook.save(tabsFileName, memoDir);
    } catch (const Failure &failure) {
        messages.append(failure.message());
    }
    // A notice (a note now written as UTF-8, another program's version kept
    // beside a note) is told even when every file was written.
    messages += m_notebook.takeNotices();
    if (!messages.isEmpty())
        throw Failure(messages.join(QLatin1Char('\n')));
}

void TQuilletForm::SaveNotebookWithoutDisplay()
{
    if (!Info)
        return;
    // The edit area's text is read from its document: no request goes to
    // the display.
    try {
        syncMemo();
        m_notebook.save(Info->TabsFileName, Info->MemoDir);
    } catch (const Failure &failure) {
        std::fprintf(stderr, "quillet: %s\n", failure.what());
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "quillet: %s\n",
                     QStringLiteral("メモリが不足しています").toLocal8Bit().constData());
    }
    // No box can show the notices (another program's version kept beside a
    // note, a note now UTF-8): they go where the failures go.
    for (const QString &notice : m_notebook.takeNotices())
        std::fprintf(stderr, "quillet: %s\n", notice.toUtf8().constData());
}

void TQuilletForm::Autosave()
{
    if (!Info)
        return;
    takeInOutsideChanges();
    const QStringList errors = m_notebook.saveChanges(Info->TabsFileName, Info->MemoDir);
    // A file changed by another program between the look above and the write
    // was taken in by the write: the edit area must not keep the old text,
    // or the next keystroke would bring it back over that change.
    if (const int shown = Tab->tabIndex(); shown >= 0 && m_notebook.texts().at(shown).text != Memo->text())
        showTakenInText(shown);
    // Report a failure once, and again only when it changes; a failing file
    // stays marked and is tried again at the next change and at exit. The
    // notices come once from the notebook and are shown whatever the failures.
    const bool reportErrors = errors != m_lastAutosaveErrors && !errors.isEmpty();
    m_lastAutosaveErrors = errors;
    reportWithNotices(reportErrors ? errors : QStringList());
}

void TQuilletForm::takeInOutsideChanges()
{
    if (!Info)
        return;
    syncMemo();
    const int shown = Tab->tabIndex();
    const Notebook::OutsideChanges changes = m_notebook.takeInOutsideChanges();
    if (shown >= 0 && changes.reloaded.contains(shown))
        showTakenInText(shown);
    // Names taken into an empty list select the first of them.
    if (Tab->tabIndex() != shown)
        showTab();
}

void TQuilletForm::showTakenInText(int index)
{
    m_showingTab = true;
    Memo->replaceText(m_notebook.texts().at(index).text);
    m_showingTab = false;
    // Read again, it may have become read-only (past the note limits, in no
    // known encoding).
    updateMemoLock();
}

void TQuilletForm::queueOutsideLook()
{
    if (std::exchange(m_outsideLookQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_outsideLookQueued = false;
        ErrorHandler::guard([&] {
            takeInOutsideChanges();
            reportWithNotices({});
        });
    });
}

void TQuilletForm::reportWithNotices(QStringList messages)
{
    messages += m_notebook.takeNotices();
    if (!messages.isEmpty())
        ErrorHandler::report(messages.join(QLatin1Char('\n')));
}

bool TQuilletForm::autosavePending() const
{
    return m_autosaveTimer->isActive();
}
