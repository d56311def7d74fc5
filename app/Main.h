#pragma once

#include "app/TaskTray.h"
#include "core/Notebook.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QWidget>

class QAction;
class QTimer;
class QKeyEvent;
class QFrame;
class QMenu;
class MemoEdit;
class TabStrip;
class TInfo;

namespace Ui {
class TQuilletForm;
}

// The main window: a strip of named tabs above one edit area, the tab menu and
// the tray menu. It shows a Notebook (the strip shows its names, the edit area
// the selected tab's text) and runs the program's start-up and shut-down.
class TQuilletForm : public QWidget
{
    Q_OBJECT
public:
    // Runs the start-up order. executablePath places the program's files (tests
    // use a temporary folder); empty means the running executable.
    explicit TQuilletForm(const QString &executablePath = QString(), QWidget *parent = nullptr);
    // Hides the window, then runs the shut-down order.
    ~TQuilletForm() override;

    // Components, named by role.
    TabStrip *Tab;
    QMenu *PopupTabMenu;
    QAction *PopupTabNew;
    MemoEdit *Memo;
    QFrame *Panel1;
    QFrame *TabPanel;
    QAction *PopupTabRename;
    QAction *PopupTabDelete;
    QAction *N1;
    QAction *PopupConfig;
    QMenu *PopupTasktray;
    QAction *PopupTaskTrayShow;
    QAction *N2;
    QAction *PopupTaskTrayPaste;
    QAction *N3;
    QAction *PopupTaskTrayExit;

    // Notebook operations.
    void PopupTabNewClick();
    void PopupTabRenameClick();
    void PopupTabDeleteClick();
    void PopupTabMenuPopup();
    void TabChanging(bool *allowChange);
    void TabChange();
    void MemoChange();
    void MoveTab(int fromIndex, int toIndex);
    void PopupConfigClick();

    // Tray icon, hot key and visibility.
    void WMHotKey(int id);
    void WMTaskTray(int mouseMessage);
    void AppMinimize();
    void PopupTaskTrayShowClick();
    void PopupTaskTrayPasteClick();
    void PopupTaskTrayExitClick();
    // Brings the window forward when another copy of the program was started.
    void ShowFromAnotherCopy();
    bool trayIconPresent() const;
    int trayStartDone() const { return TrayStartDone; }

    // Mouse messages of the tray callback.
    static constexpr int MouseMove = TaskTray::MouseMove;
    static constexpr int LeftButtonDown = TaskTray::LeftButtonDown;
    static constexpr int LeftButtonUp = TaskTray::LeftButtonUp;
    static constexpr int LeftButtonDoubleClick = TaskTray::LeftButtonDoubleClick;
    static constexpr int RightButtonDown = TaskTray::RightButtonDown;
    static constexpr int RightButtonUp = TaskTray::RightButtonUp;
    static constexpr int RightButtonDoubleClick = TaskTray::RightButtonDoubleClick;
    static constexpr int TaskTrayMessage = 0x0801;

    // Tab dragging.
    void TabMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, const QPoint &pos);
    void TabDragOver(QObject *sender, const QPoint &pos, bool *accept);
    void TabDragDrop(const QPoint &pos);
    int dragTabIndex() const { return DragTabIndex; }

    // Notebook files.
    void LoadNotebook(const QString &tabsFileName, const QString &memoDir);
    void SaveNotebook(const QString &tabsFileName, const QString &memoDir);

    // The entries, with the edit area's latest change taken over.
    QList<TabText> &tabTexts();
    Notebook &notebook() { return m_notebook; }

    // Saves every note, with the edit area's latest change, without the
    // display: for a process that ends while the window still exists (the
    // X server went away). Touches no window and shows nothing; a failure is
    // written to standard error.
    void SaveNotebookWithoutDisplay();

    // Writes what changed since the last write: the text files of changed tabs,
    // then the list file when names or order changed. Runs a short while after
    // the last change.
    void Autosave();
    static constexpr int AutosaveDelayMs = 2000;
    bool autosavePending() const;

    // Whether a tab name can stand as a file name in the memo folder.
    static bool IsUsableTabName(const QByteArray &name) { return Notebook::IsUsableTabName(name); }

    // True when start-up could not read the settings: the program then ends
    // without writing any file.
    bool startFailed() const { return m_startFailed; }

    // The steps run at start-up and shut-down, in order (for tests and logs).
    const QStringList &lifeCycleLog() const { return m_lifeCycleLog; }

Q_SIGNALS:
    void lifeCycleStep(const QString &step);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormDestroy();
    void createMenus();
    void openTabMenu(const QPoint &globalPos);
    // The tab menu's item whose key the event is, or null.
    QAction *tabMenuItemFor(const QKeyEvent *event) const;
    bool dispatchTabShortcut(QKeyEvent *event);
    void updateMemoLock();
    void syncMemo();
    void notebookChanged();
    void showTab();
    void nameMemo();
    // Takes in what other programs wrote in the notebook's files: the shown
    // tab's text follows when it was read again.
    void takeInOutsideChanges();
    // Shows the tab's text as another program's change made it, caret kept.
    void showTakenInText(int index);
    // takeInOutsideChanges() right after the event being handled, once.
    void queueOutsideLook();
    // Shows the messages, then the notebook's notices, in one box.
    void reportWithNotices(QStringList messages);
    void step(const QString &name);

    bool RegisterHotKey();
    void ReleaseHotKey();
    void AddTrayIcon();
    void createTrayIcon();
    void RemoveTrayIcon();
    void HideTaskbarButton();
    void InstallAppMinimize();
    void FormPaint();
    void Toggle();
    void ShowStep();
    void HideStep();
    void ApplicationMinimize();
    void ApplicationRestore();

    Ui::TQuilletForm *ui;
    int TrayStartDone = 0;
    // The names (shown by Tab) and TabTexts.
    Notebook m_notebook;
    int DragTabIndex = 0;

    QString m_executablePath;
    TaskTray *m_tray = nullptr;
    // Whether a refusal of the hot key that the desktop sends later is to be
    // shown: at start and after OK in the settings dialog, once.
    bool m_reportHotKeyRefusal = false;
    bool m_minimizeHookInstalled = false;
    bool m_appMinimized = false;
    bool m_paintStepQueued = false;
    bool m_startFailed = false;
    bool m_memoPending = false;
    bool m_showingTab = false;
    bool m_outsideLookQueued = false;
    QTimer *m_autosaveTimer = nullptr;
    QStringList m_lastAutosaveErrors;
    QStringList m_lifeCycleLog;
};

extern TQuilletForm *QuilletForm;
extern TInfo *Info;
