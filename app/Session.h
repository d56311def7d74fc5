// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include "core/Notebook.h"
#include "platform/PortalHotKey.h"

#include <QObject>
#include <QStringList>
#include <QThread>
#include <memory>

class HotKeyBackend;
class OwnWriteCheck;
class QFileSystemWatcher;
class QTimer;
class QWidget;
class Settings;

// One run of the program, without its widgets: the settings record and the
// notebook, the start-up and shut-down order, the autosave, the looks at what
// other programs wrote, the save at exit on every path and the hot key.
// The window shows what the session holds and asks it for everything else.
class Session : public QObject
{
    Q_OBJECT
public:
    // What the session needs of the window it runs with.
    class Window
    {
    public:
        virtual ~Window() = default;
        // The window whose bounds the settings record applies and stores.
        virtual QWidget *widget() = 0;
        // The edit area's latest change into the notebook.
        virtual void commitEdit() = 0;
        // The selected tab, or -1.
        virtual int shownTab() const = 0;
        // Shows the selected tab's text as it is in the notebook.
        virtual void showTab() = 0;
        // Shows the tab's text as another program's change made it, caret kept.
        virtual void showTakenInText(int index) = 0;
        virtual void addTrayIcon() = 0;
        // Whether the icon is in a tray that is really there.
        virtual bool trayPresent() const = 0;
        virtual void removeTrayIcon() = 0;
        // New from the tab menu, for a notebook that starts empty.
        virtual void addFirstTab() = 0;
        // From now on a minimise hides the window in the tray.
        virtual void installMinimize() = 0;
        // Tells the user something that needs no answer (another program's
        // change taken in, another version kept) without taking the keyboard.
        virtual void showNotice(const QString &text) = 0;
    };

    static constexpr int AutosaveDelayMs = 2000;
    // While typing goes on without a pause, the autosave still runs this long
    // after the first change it has not written.
    static constexpr int AutosaveMaxDelayMs = 5000;
    // The identifier the program's one hot key is registered under.
    static constexpr int HotKeyId = 1;

    // executablePath places the program's files (tests use a temporary
    // folder); empty means the running executable.
    explicit Session(const QString &executablePath = QString(), QObject *parent = nullptr);
    // Runs the shut-down order if finish() was not called.
    ~Session() override;

    // Runs the start-up order with the window. False when the settings could
    // not be read: the program then ends without writing any file.
    bool start(Window &window);
    // Runs the shut-down order: saves every note and the settings, releases
    // the hot key and the icon. Every step runs even when an earlier one failed.
    // A save that fails while the user is there (the program was not asked
    // to end by the system) asks Retry or Cancel: Cancel stops the shut-down
    // and returns false, and the program goes on with every text; elsewhere
    // what can be saved is, and the rest is named. Returns true once done.
    bool finish();

    bool startFailed() const { return m_startFailed; }
    // The steps run at start-up and shut-down, in order (for tests and logs).
    const QStringList &lifeCycleLog() const { return m_lifeCycleLog; }

    // Null before the start and after the shut-down.
    Settings *settings() const { return m_settings.get(); }
    Notebook &notebook() { return m_notebook; }
    const Notebook &notebook() const { return m_notebook; }
    // The entries, with the edit area's latest change taken in.
    const QList<TabText> &tabTexts();

    // The notebook changed here: the autosave runs a short while after the
    // last change.
    void noteChanged();
    bool autosavePending() const;
    // Writes what changed since the last write: the text files of changed
    // tabs, then the list file when names or order changed. A failure is
    // reported once, and again only when it changes. Returns once written.
    void autosave();
    // The same as the autosave's timer runs it: the notes are encoded,
    // written and flushed to the disk on a thread of their own while the
    // window goes on; the outcome is taken in (and reported) once they are
    // written. One write at a time: an autosave due meanwhile follows it.
    void startAutosave();
    // An autosave being written is waited for and its outcome taken in: every
    // save and every look at the notebook's files does this first, so that
    // none sees a file half-way. Its failures are reported right after.
    void finishAutosave();
    bool autosaveWriting() const { return m_writer != nullptr; }
    // Writes every note; throws Failure with the failures and notices.
    void saveNotebook();
    // Saves every note without the display, for a process that ends while the
    // session still runs (the X server went away): touches no window, shows
    // nothing; a failure is written to standard error.
    void saveWithoutDisplay();
    // Run by exit(): saveWithoutDisplay() of the running session, on the main
    // thread only.
    static void saveRunningSessionAtExit();

    // Takes in what other programs wrote in the notebook's files: the shown
    // tab's text follows when it was read again. With ShownNote only the
    // shown tab's file and the list file are looked at (a tab being chosen,
    // the window shown: the cost does not grow with the notebook).
    enum class LookScope { EveryNote, ShownNote };
    void takeInOutsideChanges(LookScope scope = LookScope::EveryNote);
    // takeInOutsideChanges() and its notices right after the event being
    // handled, once, for every note when any of the looks queued meanwhile
    // asked for every note.
    void queueOutsideLook(LookScope scope = LookScope::ShownNote);
    // Reads the note of the tab at index when it is still to be read (a tab
    // chosen before its slice came); a failure is told right after.
    void readNote(int index);
    // Shows the messages in a box, and the notebook's notices in the
    // window's notice bar (in the box, with the messages, without a window).
    void reportWithNotices(QStringList messages);

    // The hot key after the settings dialog closed (accepted or not): released,
    // and registered again only while it is enabled. Throws Failure when an
    // accepted combination cannot be had.
    void applyHotKeySettings(bool accepted);
    // Whether the hot key can bring a hidden window back: it is enabled and
    // bound, or still being asked for.
    bool hotKeyWorks() const
    {
        return m_hotKeyState != HotKeyState::Off && m_hotKeyState != HotKeyState::Failed;
    }

Q_SIGNALS:
    void lifeCycleStep(const QString &step);
    // The program's hot key was pressed.
    void hotKeyPressed();

public Q_SLOTS:
    // A hot key of the desktop backend went off.
    void onHotKeyActivated(int id);

private:
    enum class HotKeyState { Off, Asked, Bound, Failed };

    void step(const QString &name);
    void onHotKeyRefused(PortalHotKey::Problem problem);
    // The notebook's save of the shut-down order (see finish): false when
    // the user chose to go on.
    bool saveNotebookAtExit();
    void loadNotebook();
    // Reads notes still to be read for a slice of ReadSliceMs (see load).
    void readSomeNotes();
    static constexpr int ReadSliceMs = 4;
    bool registerHotKey(bool rebind = false);
    void releaseHotKey();
    // Watches the notebook's folders: a change another program makes is
    // looked at as it happens (inotify; nothing runs while nothing changes).
    void watchNotebook();
    // Watches the list file and the shown tab's note themselves too: a
    // program that writes in place changes no folder.
    void watchFiles();

    // The tail of an autosave: what it took in shown, its failures reported
    // at once, or right after the event being handled, or (without the
    // display) neither: the save that follows tells what still fails.
    enum class Report { Now, Later, WithoutDisplay };
    void autosaveDone(const Notebook::SaveResult &saved, Report report);
    // Hands the notes just written to m_ownWriteCheck.
    void checkOwnWrites();
    void finishAutosave(Report report);

    QString m_executablePath;
    Window *m_window = nullptr;
    std::unique_ptr<Settings> m_settings;
    Notebook m_notebook;
    std::unique_ptr<HotKeyBackend> m_hotKeys;
    QTimer *m_autosaveTimer = nullptr;
    QFileSystemWatcher *m_watcher = nullptr;
    QTimer *m_autosaveMaxTimer = nullptr;
    QTimer *m_readTimer = nullptr;
    // What the reads after the start have to tell, until every note is read.
    QStringList m_readMessages;
    QStringList m_lastAutosaveCauses;
    QStringList m_lifeCycleLog;
    // Whether a refusal of the hot key that the desktop sends later is to be
    // shown: at start and after OK in the settings dialog, once.
    bool m_reportHotKeyRefusal = false;
    HotKeyState m_hotKeyState = HotKeyState::Off;
    // A first start without a tray: the user is told how to bring a hidden
    // window back once it is known that no hot key can.
    bool m_tellWayBack = false;
    bool m_startFailed = false;
    bool m_finished = false;
    bool m_outsideLookQueued = false;
    LookScope m_outsideLookScope = LookScope::ShownNote;
    // The autosave being written, on a thread of its own, and what it writes.
    QThread *m_writer = nullptr;
    Notebook::PendingWrites m_pendingWrites;
    quint64 m_writerCount = 0;
    // Asked for while it was written: run once it is in.
    bool m_autosaveAfterWrite = false;
    bool m_lookAfterWrite = false;
    // Our own writes of a moment ago, compared with their files away from
    // this thread once their stamps settle.
    OwnWriteCheck *m_ownWriteCheck = nullptr;

    // The session saveRunningSessionAtExit() saves.
    static Session *s_running;
};
