#include "app/Main.h"

#include "platform/ErrorHandler.h"
#include "platform/Failure.h"
#include "platform/InputBox.h"
#include "platform/LineList.h"
#include "platform/MemoEdit.h"
#include "platform/TabStrip.h"
#include "settings/UInfo.h"
#include "ui_Main.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QSet>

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
    const QStringList preferred = {QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("IPAPGothic"),
                                   QStringLiteral("IPAGothic")};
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

} // namespace

TQuilletForm::TQuilletForm(const QString &executablePath, QWidget *parent)
    : QWidget(parent)
    , ui(new Ui::TQuilletForm)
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
    connect(Tab, &TabStrip::changed, this, [this] { ErrorHandler::guard([&] { TabChange(); }); });
    connect(Memo, &MemoEdit::changed, this, [this] { ErrorHandler::guard([&] { MemoChange(); }); });
    Tab->installEventFilter(this);
    TabPanel->installEventFilter(this);

    m_executablePath = executablePath;
    FormCreate();
}

TQuilletForm::~TQuilletForm()
{
    hide();
    FormDestroy();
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
    PopupTabNew = addItem(PopupTabMenu, "PopupTabNew", QStringLiteral("新規作成(&N)"), QKeySequence(Qt::CTRL | Qt::Key_N));
    PopupTabRename = addItem(PopupTabMenu, "PopupTabRename", QStringLiteral("名前の変更(&M)"), QKeySequence(Qt::Key_F2));
    PopupTabDelete = addItem(PopupTabMenu, "PopupTabDelete", QStringLiteral("削除(&D)"), QKeySequence(Qt::CTRL | Qt::Key_D));
    N1 = addSeparator(PopupTabMenu, "N1");
    PopupConfig = addItem(PopupTabMenu, "PopupConfig", QStringLiteral("設定...(&C)"), QKeySequence(Qt::Key_F12));
    connect(PopupTabMenu, &QMenu::aboutToShow, this, [this] { ErrorHandler::guard([&] { PopupTabMenuPopup(); }); });
    connect(PopupTabNew, &QAction::triggered, this, [this] { ErrorHandler::guard([&] { PopupTabNewClick(); }); });
    connect(PopupTabRename, &QAction::triggered, this,
            [this] { ErrorHandler::guard([&] { PopupTabRenameClick(); }); });
    connect(PopupTabDelete, &QAction::triggered, this,
            [this] { ErrorHandler::guard([&] { PopupTabDeleteClick(); }); });
    connect(PopupConfig, &QAction::triggered, this, [this] { ErrorHandler::guard([&] { PopupConfigClick(); }); });

    PopupTasktray = new QMenu(this);
    PopupTasktray->setObjectName(QStringLiteral("PopupTasktray"));
    PopupTaskTrayShow = addItem(PopupTasktray, "PopupTaskTrayShow", QStringLiteral("表示(&S)"), {});
    N2 = addSeparator(PopupTasktray, "N2");
    PopupTaskTrayPaste = addItem(PopupTasktray, "PopupTaskTrayPaste", QStringLiteral("貼り付け(&P)"), {});
    N3 = addSeparator(PopupTasktray, "N3");
    PopupTaskTrayExit = addItem(PopupTasktray, "PopupTaskTrayExit", QStringLiteral("終了(&X)"), {});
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
        RegisterHotKey();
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

// Desktop integration hooks; the tray and the hot key fill them in.
void TQuilletForm::RegisterHotKey() { }
void TQuilletForm::ReleaseHotKey() { }
void TQuilletForm::AddTrayIcon() { }
void TQuilletForm::RemoveTrayIcon() { }
void TQuilletForm::HideTaskbarButton() { }
void TQuilletForm::InstallAppMinimize() { }

// ---------------------------------------------------------------- tab menu and keys

void TQuilletForm::openTabMenu(const QPoint &globalPos)
{
    // aboutToShow runs PopupTabMenuPopup before the menu appears.
    PopupTabMenu->exec(globalPos);
}

bool TQuilletForm::dispatchTabShortcut(QKeyEvent *event)
{
    if (event->key() == Qt::Key_unknown || event->key() == 0)
        return false;
    const QKeySequence pressed(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
    for (QAction *item : PopupTabMenu->actions()) {
        if (item->shortcut().isEmpty() || item->shortcut() != pressed)
            continue;
        // The enabling rule runs before the item is looked at; the key is used
        // up even when the item turns out disabled.
        ErrorHandler::guard([&] { PopupTabMenuPopup(); });
        if (item->isEnabled())
            item->trigger();
        return true;
    }
    return false;
}

bool TQuilletForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Tab && (event->type() == QEvent::ShortcutOverride || event->type() == QEvent::KeyPress)) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (event->type() == QEvent::ShortcutOverride) {
            const QKeySequence pressed(QKeyCombination(key->modifiers(), Qt::Key(key->key())));
            for (QAction *item : PopupTabMenu->actions()) {
                if (!item->shortcut().isEmpty() && item->shortcut() == pressed) {
                    event->accept();
                    return true;
                }
            }
            return false;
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
    for (int n = Tab->tabs().count();; ++n) {
        const QByteArray name = QByteArray::number(n);
        if (!names.contains(name))
            return name;
    }
}

void TQuilletForm::updateMemoLock()
{
    Memo->setInputLocked(Tab->tabIndex() < 0);
}

void TQuilletForm::PopupTabNewClick()
{
    Tab->tabs().add(nextNewTabName());
    TabTexts.append(TabText{});
    updateMemoLock();
}

void TQuilletForm::PopupTabRenameClick()
{
    const QByteArray current = Tab->tabs().at(Tab->tabIndex());
    const QString shown = QString::fromUtf8(current);
    InputBox box(QStringLiteral("タブの名前の変更"), QStringLiteral("タブの名前を変更してください"), shown, this);
    QByteArray result = current;
    if (box.exec() == QDialog::Accepted && box.entry()->text() != shown)
        result = box.entry()->text().toUtf8();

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
    }
    Tab->tabs().replace(index, result);
}

void TQuilletForm::PopupTabDeleteClick()
{
    const int index = Tab->tabIndex();
    if (index >= 0)
        TabTexts.removeAt(index);
    Tab->tabs().remove(index);
    updateMemoLock();
}

void TQuilletForm::PopupTabMenuPopup()
{
    const bool any = Tab->tabs().count() > 0;
    PopupTabRename->setEnabled(any);
    PopupTabDelete->setEnabled(any);
}

void TQuilletForm::TabChanging(bool *allowChange)
{
    const int index = Tab->tabIndex();
    if (index >= 0) {
        const QByteArray text = Memo->text();
        TabText &entry = TabTexts[index];
        if (entry.text != text) {
            entry.text = text;
            entry.keepFile = false;
        }
    }
    *allowChange = true;
}

void TQuilletForm::TabChange()
{
    const int index = Tab->tabIndex();
    if (index >= 0)
        Memo->setText(TabTexts.at(index).text);
    updateMemoLock();
}

void TQuilletForm::MemoChange()
{
    const int index = Tab->tabIndex();
    if (index < 0)
        return;
    const QByteArray text = Memo->text();
    TabText &entry = TabTexts[index];
    if (entry.text != text) {
        entry.text = text;
        entry.keepFile = false;
    }
}

void TQuilletForm::MoveTab(int fromIndex, int toIndex)
{
    if (fromIndex == toIndex)
        return;
    Tab->tabs().move(fromIndex, toIndex);
    TabTexts.move(fromIndex, toIndex);
    updateMemoLock();
}

void TQuilletForm::PopupConfigClick()
{
    // The settings dialog comes with its own change.
}

// ---------------------------------------------------------------- notebook files

void TQuilletForm::LoadNotebook(const QString &tabsFileName, const QString &memoDir)
{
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
        errors.append(nulCutMessage(tabsFileName));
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
        TabTexts.append(TabText{});
        Tab->tabs().add(name);
        LineList lines;
        try {
            if (!lines.loadFromFile(path)) {
                TabTexts.last().keepFile = true;
                errors.append(nulCutMessage(path));
            }
            TabTexts.last().text = lines.text();
        } catch (const Failure &failure) {
            TabTexts.last().keepFile = true;
            errors.append(failure.message());
        }
    }
    updateMemoLock();
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}

void TQuilletForm::SaveNotebook(const QString &tabsFileName, const QString &memoDir)
{
    if (m_listFileUnreadable) {
        throw Failure(QStringLiteral("タブの一覧 %1 を読めなかったため、ノートは保存していません")
                          .arg(tabsFileName));
    }
    if (!QFileInfo(memoDir).isDir())
        QDir().mkdir(memoDir);

    QStringList errors;
    LineList names;
    for (int i = 0; i < Tab->tabs().count(); ++i) {
        const QByteArray name = Tab->tabs().names().at(i);
        names.append(name);
        const TabText &entry = TabTexts.at(i);
        if (entry.keepFile)
            continue;
        const QString path = textFilePath(memoDir, name);
        try {
            if (!IsUsableTabName(name))
                throw Failure(FileMessages::cannotCreate(path));
            LineList::writeFile(path, LineList::normalized(entry.text));
        } catch (const Failure &failure) {
            QString message = failure.message();
            if (message == FileMessages::writeError())
                message += QStringLiteral(" (%1)").arg(path);
            errors.append(message);
        }
    }
    try {
        names.saveToFile(tabsFileName);
    } catch (const Failure &failure) {
        QString message = failure.message();
        if (message == FileMessages::writeError())
            message += QStringLiteral(" (%1)").arg(tabsFileName);
        errors.append(message);
    }
    if (!errors.isEmpty())
        throw Failure(errors.join(QLatin1Char('\n')));
}
