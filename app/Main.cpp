#include "app/Main.h"

#include "app/AppIcon.h"
#include "app/TrayHostWatcher.h"
#include "platform/Application.h"
#include "platform/ErrorHandler.h"
#include "platform/Failure.h"
#include "platform/FileBatch.h"
#include "platform/GlobalHotKey.h"
#include "platform/InputBox.h"
#include "platform/LineList.h"
#include "platform/MemoEdit.h"
#include "platform/TabStrip.h"
#include "settings/UConfig.h"
#include "settings/UInfo.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>
#include <QSystemTrayIcon>
#include <QTimer>

TQuilletForm *QuilletForm = nullptr;
TInfo *Info = nullptr;

namespace {

// The largest file name the file systems here take, in bytes.
constexpr int MaxFileNameBytes = 255;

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

QString textFilePath(const QString &memoDir, const QByteArray &name)
{
    return memoDir + QFile::decodeName(name) + TextFileExtension;
}

QString nulCutMessage(const QString &path)
{
    return QStringLiteral("ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                          "このタブを書き換えるまで、ファイルはそのまま残します")
        .arg(path);
}

QString listCutMessage(const QString &path)
{
    return QStringLiteral("ファイル %1 は途中に NUL 文字があるため最後まで読めませんでした。"
                          "この一覧は上書きせずに残します")
        .arg(path);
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

    m_hotKey = new GlobalHotKey(this);
    connect(m_hotKey, &GlobalHotKey::activated, this,
            [this](int id) { ErrorHandler::guard([&] { WMHotKey(id); }); });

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
    m_hotKey->disconnect(this);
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
        TabChange();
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
        RegisterHotKey(); // a combination held by another program stays silent here
    }
    step(QStringLiteral("AddTrayIcon"));
    AddTrayIcon();
    if (Info->RunTaskTray) {
        step(QStringLiteral("HideTaskbarButton"));
        HideTaskbarButton();
    }
    if (Tab->tabs().count() == 0) {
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
    if (!m_startFailed) {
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
    return m_hotKey->registerHotKey(1, Info->HotKeyModifiers, Info->HotKeyVk);
}

void TQuilletForm::ReleaseHotKey()
{
    m_hotKey->unregisterHotKey(1);
}

void TQuilletForm::AddTrayIcon()
{
    Info->TrayIconData.window = this;
    Info->TrayIconData.id = 1;
    Info->TrayIconData.callbackMessage = TaskTrayMessage;
    Info->TrayIconData.icon = appIcon();
    Info->TrayIconData.tip.clear();
    setWindowIcon(Info->TrayIconData.icon);
    createTrayIcon();

    // A StatusNotifierItem host that comes after the icon (a panel started late
    // or restarted) gets a new icon.
    auto *hosts = new TrayHostWatcher(this);
    connect(hosts, &TrayHostWatcher::hostAppeared, this, [this] {
        ErrorHandler::guard([&] {
            if (m_trayIcon && m_trayIcon->isVisible())
                createTrayIcon();
        });
    });
}

void TQuilletForm::createTrayIcon()
{
    delete m_trayIcon;
    m_trayIcon = new QSystemTrayIcon(Info->TrayIconData.icon, this);
    m_trayIcon->setToolTip(Info->TrayIconData.tip);
    // The tray menu goes with the icon: a StatusNotifierItem host gets it over
    // dbusmenu and shows it itself, and on an XEmbed tray Qt opens it at the
    // cursor on the right press. So a Context report opens nothing more here.
    m_trayIcon->setContextMenu(PopupTasktray);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The tray reports presses: a left press as Trigger, a right one as Context.
        int message = MouseMove;
        if (reason == QSystemTrayIcon::Trigger)
            message = LeftButtonDown;
        else if (reason == QSystemTrayIcon::Context && !m_trayIcon->contextMenu())
            message = RightButtonDown;
        else if (reason == QSystemTrayIcon::DoubleClick)
            message = LeftButtonDoubleClick;
        ErrorHandler::guard([&] { WMTaskTray(message); });
    });
    m_trayIcon->show();
}

void TQuilletForm::RemoveTrayIcon()
{
    if (m_trayIcon)
        m_trayIcon->hide();
}

bool TQuilletForm::trayIconPresent() const
{
    return m_trayIcon && m_trayIcon->isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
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

bool TQuilletForm::IsUsableTabName(const QByteArray &name)
{
    if (name.size() + TextFileExtension.size() > MaxFileNameBytes)
        return false;
    for (char c : name) {
        if (c == '/' || c == '\0' || c == '\r' || c == '\n')
            return false;
    }
    // Paths are UTF-8 here; a name that does not decode could not be found again.
    return QString::fromUtf8(name).toUtf8() == name;
}

QByteArray TQuilletForm::nextNewTabName() const
{
    const QList<QByteArray> &names = Tab->tabs().names();
    // A number whose file already lies in the memo folder is passed over too:
    // it may hold the text of a tab whose name a crash kept out of the list.
    for (int n = Tab->tabs().count();; ++n) {
        const QByteArray name = QByteArray::number(n);
        if (!names.contains(name) && !m_unreadNames.contains(name)
            && !(Info && QFileInfo::exists(textFilePath(Info->MemoDir, name))))
            return name;
    }
}

void TQuilletForm::updateMemoLock()
{
    Memo->setInputLocked(Tab->tabIndex() < 0);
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
    storeText(index, Memo->text());
}

void TQuilletForm::storeText(int index, const QByteArray &text)
{
    TabText &entry = TabTexts[index];
    if (entry.text == text)
        return;
    if (entry.keepFile) {
        // The user has made this text their own: its file may now be written.
        entry.keepFile = false;
        m_unreadNames.remove(Tab->tabs().names().at(index));
    }
    entry.text = text;
    entry.dirty = true;
}

QList<TabText> &TQuilletForm::tabTexts()
{
    syncMemo();
    return TabTexts;
}

void TQuilletForm::notebookChanged()
{
    m_autosaveTimer->start();
}

void TQuilletForm::PopupTabNewClick()
{
    syncMemo();
    Tab->tabs().add(nextNewTabName());
    TabTexts.append(TabText {QByteArray(), false, true});
    m_listDirty = true;
    updateMemoLock();
    notebookChanged();
}

void TQuilletForm::PopupTabRenameClick()
{
    const QByteArray current = Tab->tabs().at(Tab->tabIndex());
    const QString shown = QString::fromUtf8(current);
    InputBox box(QStringLiteral("タブの名前の変更"), QStringLiteral("タブの名前を変更してください"), shown,
                 this);
    QByteArray result = current;
    if (box.exec() == QDialog::Accepted && box.entry()->text() != shown)
        result = box.entry()->text().toUtf8();

    syncMemo();
    const int index = Tab->tabIndex();
    if (result != current) {
        if (!IsUsableTabName(result)) {
            throw Failure(QStringLiteral("この名前はタブの名前に使えません。"
                                         "「/」を含まない、短めの名前にしてください"));
        }
        for (int i = 0; i < Tab->tabs().count(); ++i) {
            if (i != index && Tab->tabs().names().at(i) == result) {
                throw Failure(QStringLiteral("「%1」という名前のタブはもうあります。別の名前にしてください")
                                  .arg(QString::fromUtf8(result)));
            }
        }
        // The file of that name could not be read: a tab under that name would
        // write over it.
        if (m_unreadNames.contains(result)) {
            throw Failure(QStringLiteral("「%1」のファイルは読めなかったため、この名前は使えません。"
                                         "別の名前にしてください")
                              .arg(QString::fromUtf8(result)));
        }
    }
    Tab->tabs().replace(index, result);
    if (result != current) {
        // The text is now kept under the new name; a file that could not be
        // read stays untouched under the old one.
        TabTexts[index].keepFile = false;
        TabTexts[index].dirty = true;
        m_listDirty = true;
        notebookChanged();
    }
}

void TQuilletForm::PopupTabDeleteClick()
{
    syncMemo();
    const int index = Tab->tabIndex();
    if (index >= 0)
        TabTexts.removeAt(index);
    Tab->tabs().remove(index);
    m_listDirty = true;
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
        storeText(index, Memo->text());
    *allowChange = true;
}

void TQuilletForm::TabChange()
{
    const int index = Tab->tabIndex();
    if (index >= 0) {
        // Showing a tab's own text changes nothing in the notebook.
        m_showingTab = true;
        Memo->setText(TabTexts.at(index).text);
        m_showingTab = false;
    }
    updateMemoLock();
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
    Tab->tabs().move(fromIndex, toIndex);
    TabTexts.move(fromIndex, toIndex);
    m_listDirty = true;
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
    if (!Info->HotKeyUsed)
        return;
    if (!RegisterHotKey() && result == QDialog::Accepted && GlobalHotKey::isAvailable()) {
        throw Failure(QStringLiteral("ホットキーを登録できませんでした。"
                                     "ほかのプログラムが同じ組み合わせを使っているか、"
                                     "このキーボードにないキーです"));
    }
}

// ---------------------------------------------------------------- notebook files

void TQuilletForm::LoadNotebook(const QString &tabsFileName, const QString &memoDir)
{
    // A crash in the middle of a write leaves its temporary behind.
    FileBatch::removeStaleTemporaries(QFileInfo(tabsFileName).absolutePath());
    FileBatch::removeStaleTemporaries(memoDir);
    if (!QFileInfo::exists(tabsFileName))
        return;
    LineList list;
    try {
        if (!list.loadFromFile(tabsFileName))
            m_listFileUnreadable = true;
    } catch (const Failure &) {
        m_listFileUnreadable = true;
        throw;
    }

    QStringList errors;
    if (m_listFileUnreadable)
        errors.append(listCutMessage(tabsFileName));
    // The tabs go into the strip together at the end: one change of the strip
    // instead of one per tab, which a notebook of a thousand notes would feel.
    QList<QByteArray> names;
    QList<TabText> texts;
    QSet<QByteArray> seen;
    for (const QByteArray &name : list.lines()) {
        // A name that cannot be a file name, or one already loaded, is passed
        // over like a missing file.
        if (!IsUsableTabName(name) || seen.contains(name))
            continue;
        const QString path = textFilePath(memoDir, name);
        if (!QFileInfo::exists(path))
            continue;
        seen.insert(name);
        names.append(name);
        TabText &entry = texts.emplace_back();
        try {
            bool complete = true;
            entry.text = LineList::readText(path, &complete);
            if (!complete) {
                entry.keepFile = true;
                m_unreadNames.insert(name);
                errors.append(nulCutMessage(path));
            }
        } catch (const Failure &failure) {
            entry.keepFile = true;
            m_unreadNames.insert(name);
            errors.append(failure.message());
        }
    }
    TabTexts.append(std::move(texts));
    Tab->tabs().append(names);
    updateMemoLock();
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

void TQuilletForm::SaveNotebook(const QString &tabsFileName, const QString &memoDir)
{
    if (m_listFileUnreadable) {
        throw Failure(
            QStringLiteral("タブの一覧 %1 を読めなかったため、ノートは保存していません").arg(tabsFileName));
    }
    const QStringList errors = writeNotebook(tabsFileName, memoDir, false);
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

QStringList TQuilletForm::writeNotebook(const QString &tabsFileName, const QString &memoDir, bool changedOnly)
{
    syncMemo();
    if (!QFileInfo(memoDir).isDir())
        QDir().mkdir(memoDir);

    // The write error does not name its file by itself.
    auto describe = [](QString message, const QString &path) {
        if (message == FileMessages::writeError())
            message += QStringLiteral(" (%1)").arg(path);
        return message;
    };

    // Every text file goes before the list file, and a failing file does not
    // stop the others. The text files are written as one batch, so that their
    // flushes to the disk overlap.
    QMap<int, QString> failures; // by tab
    struct BatchFile
    {
        int tab;
        QString path;
    };
    QHash<int, BatchFile> inBatch; // by number in the batch
    FileBatch batch;
    LineList names;
    for (int i = 0; i < Tab->tabs().count(); ++i) {
        const QByteArray name = Tab->tabs().names().at(i);
        names.append(name);
        TabText &entry = TabTexts[i];
        if (entry.keepFile || (changedOnly && !entry.dirty))
            continue;
        const QString path = textFilePath(memoDir, name);
        try {
            if (!IsUsableTabName(name))
                throw Failure(FileMessages::cannotCreate(path));
            // A note whose file already holds it is not written again: at
            // exit most notes are unchanged, and rewriting a thousand files
            // (each flushed to the disk) would hold up the log-out for nothing.
            const QByteArray bytes = LineList::normalized(entry.text);
            if (LineList::fileHolds(path, bytes))
                entry.dirty = false;
            else
                inBatch.insert(batch.add(path, bytes), {i, path});
        } catch (const Failure &failure) {
            failures.insert(i, describe(failure.message(), path));
        }
    }
    const QMap<int, QString> unwritten = batch.commit();
    for (auto it = inBatch.cbegin(); it != inBatch.cend(); ++it) {
        const auto failure = unwritten.constFind(it.key());
        if (failure != unwritten.cend())
            failures.insert(it->tab, describe(*failure, it->path));
        else
            TabTexts[it->tab].dirty = false;
    }
    QStringList errors = failures.values();
    if (!changedOnly || m_listDirty) {
        try {
            names.saveToFile(tabsFileName);
            m_listDirty = false;
        } catch (const Failure &failure) {
            errors.append(describe(failure.message(), tabsFileName));
        }
    }
    return errors;
}

void TQuilletForm::Autosave()
{
    if (!Info || m_listFileUnreadable)
        return;
    const QStringList errors = writeNotebook(Info->TabsFileName, Info->MemoDir, true);
    // Report a failure once, and again only when it changes; a failing file
    // stays marked and is tried again at the next change and at exit.
    if (errors != m_lastAutosaveErrors && !errors.isEmpty())
        ErrorHandler::report(errors.join(QLatin1Char('\n')));
    m_lastAutosaveErrors = errors;
}

bool TQuilletForm::autosavePending() const
{
    return m_autosaveTimer->isActive();
}
