// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/Session.h"

#include "core/Failure.h"
#include "core/OwnWriteCheck.h"
#include "gui/ErrorHandler.h"
#include "platform/HotKeyBackend.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QThread>
#include <QTimer>

#include <cstdio>
#include <new>
#include <utility>

Session *Session::s_running = nullptr;

namespace {

// Why the hot key could not be had, in the user's words.
QString hotKeyMessage(PortalHotKey::Problem problem)
{
    switch (problem) {
    case PortalHotKey::Problem::NotOffered:
        return Session::tr("ホットキーを登録できませんでした。このデスクトップはグローバルホットキーを"
                           "提供していません。デスクトップポータルに GlobalShortcuts がありません");
    case PortalHotKey::Problem::Refused:
        return Session::tr("ホットキーを登録できませんでした。デスクトップがこの組み合わせの登録を"
                           "断りました");
    case PortalHotKey::Problem::NotBoundYet:
        return Session::tr("ホットキーはまだ割り当てられていません。デスクトップはキーの割り当てを"
                           "利用者が確かめるのを待っています。デスクトップのキーボードショートカットの"
                           "設定で Quillet のショートカットにキーを割り当ててください");
    case PortalHotKey::Problem::MouseButton:
        return Session::tr("ホットキーを登録できませんでした。このデスクトップではマウスのボタンを"
                           "ホットキーにできません");
    case PortalHotKey::Problem::UnknownKey:
        break;
    }
    return Session::tr("ホットキーを登録できませんでした。このキーボードにないキーです");
}

// An X11 grab that failed at once: the combination is taken or not on this keyboard.
QString hotKeyTakenMessage()
{
    return Session::tr("ホットキーを登録できませんでした。"
                       "ほかのプログラムが同じ組み合わせを使っているか、"
                       "このキーボードにないキーです");
}

// Without a tray and a hot key nothing inside the program can show a hidden window again.
QString wayBackMessage()
{
    return Session::tr("トレイもホットキーも使えないため、最小化してもウィンドウは隠れません。"
                       "デスクトップのキーボードショートカットの設定でコマンド「quillet --toggle」を"
                       "キーに割り当てると、そのキーでウィンドウを表示したり隠したりできます");
}

} // namespace

Session::Session(const QString &executablePath, QObject *parent)
    : QObject(parent), m_executablePath(executablePath), m_hotKeys(HotKeyBackend::forSession())
{
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveDelayMs);
    connect(m_autosaveTimer, &QTimer::timeout, this,
            [this] { ErrorHandler::guard([this] { startAutosave(); }); });
    m_readTimer = new QTimer(this);
    m_readTimer->setInterval(0);
    connect(m_readTimer, &QTimer::timeout, this,
            [this] { ErrorHandler::guard([this] { readSomeNotes(); }); });
    m_autosaveMaxTimer = new QTimer(this);
    m_autosaveMaxTimer->setSingleShot(true);
    m_autosaveMaxTimer->setInterval(AutosaveMaxDelayMs);
    connect(m_autosaveMaxTimer, &QTimer::timeout, this,
            [this] { ErrorHandler::guard([this] { startAutosave(); }); });
    connect(m_hotKeys.get(), &HotKeyBackend::activated, this, &Session::onHotKeyActivated);
    connect(m_hotKeys.get(), &HotKeyBackend::refused, this,
            [this](int, PortalHotKey::Problem problem) { onHotKeyRefused(problem); });
}

void Session::onHotKeyRefused(PortalHotKey::Problem problem)
{
    m_hotKeyState = HotKeyState::Failed;
    QStringList messages;
    if (std::exchange(m_reportHotKeyRefusal, false))
        messages.append(hotKeyMessage(problem));
    if (std::exchange(m_tellWayBack, false) && !(m_window && m_window->trayPresent()))
        messages.append(wayBackMessage());
    if (!messages.isEmpty())
        ErrorHandler::report(messages.join(QLatin1Char('\n')));
}

Session::~Session()
{
    finish();
    finishAutosave(Report::WithoutDisplay);
}

void Session::step(const QString &name)
{
    m_lifeCycleLog.append(name);
    Q_EMIT lifeCycleStep(name);
}

// ---------------------------------------------------------------- life cycle

bool Session::start(Window &window)
{
    m_window = &window;
    s_running = this;
    step(QStringLiteral("CreateInfo"));
    try {
        m_settings = std::make_unique<Settings>(window.widget(), m_executablePath);
    } catch (const Failure &failure) {
        // Without its settings the program cannot run safely: writing anything at
        // exit would overwrite the user's files with defaults.
        m_startFailed = true;
        ErrorHandler::report(failure.message());
        return false;
    }

    step(QStringLiteral("LoadNotebook"));
    ErrorHandler::guard([this] { loadNotebook(); });

    ErrorHandler::guard([this] { watchNotebook(); });

    step(QStringLiteral("TabChange"));
    try {
        // The files were just read: nothing to look at again.
        window.showTab();
    } catch (...) {
        // Showing the first tab may fail; start-up goes on regardless.
    }
    // What the load found to tell (other versions of notes) goes to the
    // notice bar once the window is up, also when it starts in the tray.
    if (m_notebook.hasNotices()) {
        QTimer::singleShot(0, this, [this] {
            if (!m_finished)
                ErrorHandler::guard([this] { reportWithNotices({}); });
        });
    }

    step(QStringLiteral("LoadSettings"));
    try {
        m_settings->load();
    } catch (const Failure &failure) {
        m_startFailed = true;
        ErrorHandler::report(failure.message());
        return false;
    }

    if (m_settings->hotKeyUsed) {
        step(QStringLiteral("RegisterHotKey"));
        // A combination held by another program stays silent here; a refusal
        // that the desktop sends later is shown once.
        m_reportHotKeyRefusal = true;
        registerHotKey();
    }
    step(QStringLiteral("AddTrayIcon"));
    window.addTrayIcon();
    // Told on Wayland, where a desktop without a tray is common (weston, GNOME
    // without its AppIndicator extension); X11 desktops have one.
    if (m_settings->firstStart && !window.trayPresent() && PortalHotKey::isWaylandSession()) {
        if (hotKeyWorks()) {
            m_tellWayBack = true;
        } else {
            QTimer::singleShot(0, this, [this] {
                if (m_window && !m_window->trayPresent())
                    ErrorHandler::report(wayBackMessage());
            });
        }
    }
    // On X11 the task-bar button belongs to the main window, which is not
    // shown yet at this point: the step has nothing to take away.
    if (m_settings->startInTray)
        step(QStringLiteral("HideTaskbarButton"));
    if (m_notebook.count() == 0 && !m_notebook.isReadOnly()) {
        step(QStringLiteral("PopupTabNew"));
        window.addFirstTab();
    }
    step(QStringLiteral("InstallAppMinimize"));
    window.installMinimize();
    return true;
}

bool Session::finish()
{
    if (m_finished)
        return true;
    // An autosave being written is in place before the notebook is saved.
    finishAutosave(Report::Later);
    m_finished = true;
    m_autosaveTimer->stop();
    m_readTimer->stop();
    if (m_watcher)
        m_watcher->disconnect(this);
    m_autosaveMaxTimer->stop();
    if (m_settings && m_window) {
        // Every step runs even when an earlier one failed, so a failed notebook
        // save still writes the settings and releases the hot key and the icon.
        step(QStringLiteral("SaveNotebook"));
        if (!saveNotebookAtExit()) {
            m_finished = false;
            return false;
        }
        // A folder that cannot be written was named at the start; the settings
        // beside the notebook cannot be written there either.
        const bool settingsWritable = !m_notebook.isReadOnly()
            || QFileInfo(QFileInfo(m_settings->iniFileName).absolutePath()).isWritable();
        if (!m_startFailed && settingsWritable) {
            step(QStringLiteral("SaveSettings"));
            ErrorHandler::guard([this] { m_settings->save(); });
        }
        step(QStringLiteral("ReleaseHotKey"));
        ErrorHandler::guard([this] { releaseHotKey(); });
        step(QStringLiteral("RemoveTrayIcon"));
        ErrorHandler::guard([this] { m_window->removeTrayIcon(); });
        step(QStringLiteral("FreeInfo"));
        m_settings.reset();
    }
    m_window = nullptr;
    if (s_running == this)
        s_running = nullptr;
    return true;
}

bool Session::saveNotebookAtExit()
{
    for (;;) {
        QString failure;
        try {
            m_window->commitEdit();
            m_notebook.save();
        } catch (const Failure &saveFailure) {
            failure = saveFailure.message();
        } catch (const std::bad_alloc &) {
            failure = tr("メモリが不足しています");
        }
        QStringList messages = m_notebook.takeNotices();
        if (failure.isEmpty()) {
            if (!messages.isEmpty())
                ErrorHandler::report(messages.join(QLatin1Char('\n')));
            return true;
        }
        messages.prepend(failure);
        messages.append(tr("保存できなかった内容は、まだこのプログラムの中にあります。"
                           "空き容量を作るなどしてから「再試行」を押すともう一度保存します。"
                           "「キャンセル」を押すと終了をやめ、そのまま編集を続けられます。"
                           "「保存せずに終了」を押すと、保存できなかった内容を残さずに終了します"));
        const std::optional<bool> retry = ErrorHandler::askRetry(messages.join(QLatin1Char('\n')));
        if (!retry)
            return true; // nobody to ask, or the user ends: what could be saved is, the rest was named
        if (!*retry) {
            // The program goes on; the notes that failed are tried again at
            // the next change and at the next exit.
            return false;
        }
    }
}

// ---------------------------------------------------------------- notebook files

void Session::loadNotebook()
{
    // The first tab's note now, the others a slice at a time once the
    // window is up (readSomeNotes), or when chosen: a large notebook costs
    // the start one look at each of their files.
    m_notebook.load(m_settings->tabsFileName, m_settings->memoDir, Notebook::Reading::FirstNote);
    if (m_notebook.notReadCount() > 0)
        m_readTimer->start();
}

void Session::readSomeNotes()
{
    // What the reads have to tell is told once every note is read, in one
    // box, as the start tells of the notes it reads.
    const bool wasReadOnly = m_notebook.isReadOnly();
    m_readMessages += m_notebook.readNotes(QDeadlineTimer(ReadSliceMs));
    // A note that cannot be read whole leaves the notebook read-only: the
    // edit area takes no more typing from now on.
    if (m_window && m_notebook.isReadOnly() != wasReadOnly)
        m_window->showTab();
    if (m_notebook.notReadCount() > 0)
        return;
    m_readTimer->stop();
    if (const QStringList messages = std::exchange(m_readMessages, {}); !messages.isEmpty())
        reportWithNotices(messages);
}

void Session::readNote(int index)
{
    const QStringList messages = m_notebook.readNote(index);
    // Told right after the tab is shown, as the start tells of the notes it reads.
    if (!messages.isEmpty())
        QTimer::singleShot(0, this, [this, messages] { reportWithNotices(messages); });
}

void Session::watchNotebook()
{
    if (m_notebook.isReadOnly())
        return;
    m_watcher = new QFileSystemWatcher(this);
    const QString folder = QFileInfo(m_settings->tabsFileName).absolutePath();
    QString memo = m_settings->memoDir;
    while (memo.size() > 1 && memo.endsWith(QLatin1Char('/')))
        memo.chop(1);
    auto watchMemo = [this, memo] {
        // The memo folder may be made (or made again) after the start.
        if (!m_watcher->directories().contains(memo) && QFileInfo(memo).isDir())
            m_watcher->addPath(memo);
    };
    m_watcher->addPath(folder);
    watchMemo();
    // A sync tool renames its files into place: the folders see every change
    // of a note or the list that way, and every note is looked at. Our own
    // writes are looked at too and found as written, so nothing answers them.
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this, watchMemo](const QString &) {
        watchMemo();
        queueOutsideLook(LookScope::EveryNote);
    });
    // Only the list file and the shown note are watched themselves.
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this,
            [this](const QString &) { queueOutsideLook(LookScope::ShownNote); });
    watchFiles();
}

void Session::watchFiles()
{
    if (!m_watcher || !m_settings)
        return;
    QStringList wanted {m_settings->tabsFileName};
    const int shown = m_window ? m_window->shownTab() : -1;
    if (shown >= 0 && shown < m_notebook.count()) {
        const TabText &entry = m_notebook.texts().at(shown);
        const QByteArray &name = m_notebook.names().at(shown);
        wanted.append(QFile::decodeName(NoteFiles::nativePath(
            QFile::encodeName(m_settings->memoDir), entry.fileName.isEmpty() ? name : entry.fileName)));
    }
    // A file replaced by a rename is a new file: its watch is made again.
    const QStringList watched = m_watcher->files();
    for (const QString &path : watched) {
        if (!wanted.contains(path))
            m_watcher->removePath(path);
    }
    for (const QString &path : wanted) {
        if (!watched.contains(path) && QFileInfo::exists(path))
            m_watcher->addPath(path);
    }
}

const QList<TabText> &Session::tabTexts()
{
    if (m_window)
        m_window->commitEdit();
    // Every text: the notes still to be read are read now.
    if (m_notebook.notReadCount() > 0) {
        m_readTimer->stop();
        const QStringList messages = std::exchange(m_readMessages, {})
            + m_notebook.readNotes(QDeadlineTimer(QDeadlineTimer::Forever));
        if (!messages.isEmpty())
            QTimer::singleShot(0, this, [this, messages] { reportWithNotices(messages); });
    }
    return m_notebook.texts();
}

void Session::noteChanged()
{
    m_autosaveTimer->start();
    // Restarted by no change: steady typing is saved all the same.
    if (!m_autosaveMaxTimer->isActive())
        m_autosaveMaxTimer->start();
}

bool Session::autosavePending() const
{
    return m_autosaveTimer->isActive() || m_autosaveMaxTimer->isActive();
}

void Session::saveNotebook()
{
    if (!m_settings)
        return;
    finishAutosave(Report::Later);
    if (m_window)
        m_window->commitEdit();
    QStringList messages;
    try {
        m_notebook.save();
    } catch (const Failure &failure) {
        messages.append(failure.message());
    }
    checkOwnWrites();
    // A notice (a note now written as UTF-8, another program's version kept
    // beside a note) is told even when every file was written.
    messages += m_notebook.takeNotices();
    if (!messages.isEmpty())
        throw Failure(messages.join(QLatin1Char('\n')));
}

void Session::saveWithoutDisplay()
{
    if (!m_settings)
        return;
    // The edit area's text is read from its document: no request goes to
    // the display.
    try {
        finishAutosave(Report::WithoutDisplay);
        if (m_window)
            m_window->commitEdit();
        m_notebook.save();
    } catch (const Failure &failure) {
        std::fprintf(stderr, "quillet: %s\n", failure.what());
    } catch (const std::bad_alloc &) {
        std::fprintf(stderr, "quillet: %s\n", tr("メモリが不足しています").toLocal8Bit().constData());
    }
    // No box can show the notices (another program's version kept beside a
    // note, a note now UTF-8): they go where the failures go.
    for (const QString &notice : m_notebook.takeNotices())
        std::fprintf(stderr, "quillet: %s\n", notice.toUtf8().constData());
}

void Session::saveRunningSessionAtExit()
{
    // Qt's X11 connection calls exit() when the display goes away, so the
    // shut-down order never runs: the notes are saved here instead. Only on
    // the main thread, which owns the window.
    if (s_running && QCoreApplication::instance()
        && QThread::currentThread() == QCoreApplication::instance()->thread())
        s_running->saveWithoutDisplay();
}

void Session::autosave()
{
    finishAutosave(Report::Now);
    startAutosave();
    finishAutosave(Report::Now);
}

void Session::startAutosave()
{
    m_autosaveTimer->stop();
    m_autosaveMaxTimer->stop();
    if (!m_settings || !m_window)
        return;
    if (m_writer) {
        m_autosaveAfterWrite = true;
        return;
    }
    takeInOutsideChanges();
    Notebook::PendingWrites writes = m_notebook.prepareChanges();
    if (writes.isEmpty()) {
        // Nothing to write but the list file, or failures found on the way.
        autosaveDone(m_notebook.finishChanges(std::move(writes)), Report::Now);
        return;
    }
    m_pendingWrites = std::move(writes);
    // The thread touches nothing but m_pendingWrites until it has ended.
    m_writer = QThread::create([this] { Notebook::runWrites(m_pendingWrites); });
    const quint64 count = ++m_writerCount;
    connect(m_writer, &QThread::finished, this, [this, count] {
        if (m_writer && count == m_writerCount)
            ErrorHandler::guard([this] { finishAutosave(Report::Now); });
    });
    m_writer->start();
}

void Session::finishAutosave()
{
    finishAutosave(Report::Later);
}

void Session::finishAutosave(Report report)
{
    if (!m_writer)
        return;
    m_writer->wait();
    delete std::exchange(m_writer, nullptr);
    const bool autosaveAgain = std::exchange(m_autosaveAfterWrite, false);
    const bool lookAgain = std::exchange(m_lookAfterWrite, false);
    const Notebook::SaveResult saved = m_notebook.finishChanges(std::exchange(m_pendingWrites, {}));
    // Due as if they had come now, before a box about this one waits for
    // its answer.
    if (!m_finished) {
        if (lookAgain)
            queueOutsideLook(m_outsideLookScope);
        if (autosaveAgain)
            QTimer::singleShot(0, this, [this] { ErrorHandler::guard([this] { startAutosave(); }); });
    }
    autosaveDone(saved, report);
}

void Session::checkOwnWrites()
{
    const QList<Notebook::OwnWrite> writes = m_notebook.takeOwnWrites();
    if (writes.isEmpty() || m_finished)
        return;
    if (!m_ownWriteCheck) {
        m_ownWriteCheck = new OwnWriteCheck(this);
        connect(m_ownWriteCheck, &OwnWriteCheck::checked, this,
                [this](const QByteArray &nativePath, const FileStamp &stamp, bool held) {
                    if (m_notebook.ownWriteChecked(nativePath, stamp, held))
                        queueOutsideLook(LookScope::EveryNote);
                });
    }
    bool lookNow = false;
    for (const Notebook::OwnWrite &write : writes) {
        // No thread for the check: the file is looked at here, as any other.
        if (!m_ownWriteCheck->check(write.nativePath, write.seen, write.settleInMs))
            lookNow = m_notebook.ownWriteChecked(write.nativePath, write.seen.stamp, false) || lookNow;
    }
    if (lookNow)
        queueOutsideLook(LookScope::EveryNote);
}

void Session::autosaveDone(const Notebook::SaveResult &saved, Report report)
{
    checkOwnWrites();
    const QStringList &errors = saved.errors;
    // A file another program is still writing: tried again shortly.
    if (!saved.takenIn.waiting.isEmpty() && !m_finished)
        m_autosaveTimer->start();
    // The edit area must not keep the old text of a file the write took in,
    // or the next keystroke would bring it back over that change.
    if (m_window && report != Report::WithoutDisplay) {
        if (const int shown = m_window->shownTab(); shown >= 0 && saved.takenIn.reloaded.contains(shown))
            m_window->showTakenInText(shown);
    }
    // Report a failure once, and again only when it changes; a failing file
    // stays marked and is tried again at the next change and at exit. The
    // notices come once from the notebook and are shown whatever the failures.
    // A full disk is one cause however many notes it stops.
    const QStringList causes = FileMessages::causes(errors);
    const bool reportErrors = !errors.isEmpty() && causes != m_lastAutosaveCauses;
    m_lastAutosaveCauses = causes;
    const QStringList messages
        = reportErrors ? QStringList {FileMessages::autosaveReport(errors)} : QStringList();
    if (report == Report::Now) {
        reportWithNotices(messages);
    } else if (report == Report::Later) {
        // Waited for by a save or a look: told after it. At exit the save
        // there tells what still fails.
        QTimer::singleShot(0, this, [this, messages] {
            if (!m_finished)
                ErrorHandler::guard([this, messages] { reportWithNotices(messages); });
        });
    }
}

// ---------------------------------------------------------------- other programs' changes

void Session::takeInOutsideChanges(LookScope scope)
{
    if (!m_settings || !m_window)
        return;
    finishAutosave(Report::Later);
    m_window->commitEdit();
    const int shown = m_window->shownTab();
    const QByteArray shownName = shown >= 0 ? m_notebook.names().value(shown) : QByteArray();
    if (scope == LookScope::ShownNote && shown < 0)
        scope = LookScope::EveryNote;
    const Notebook::OutsideChanges changes
        = m_notebook.takeInOutsideChanges(scope == LookScope::ShownNote ? shown : -1);
    // The shown tab stays shown where another machine moved it; one deleted
    // there (never one edited here) gives way to its neighbour.
    if (shown >= 0) {
        const int moved = int(m_notebook.names().indexOf(shownName));
        if (moved >= 0 && moved != m_notebook.tabs().currentIndex())
            m_notebook.setCurrentIndex(moved);
        else if (moved < 0 && m_notebook.tabs().currentIndex() < 0 && m_notebook.count() > 0)
            m_notebook.setCurrentIndex(qMin(shown, m_notebook.count() - 1));
    }
    const int now = m_window->shownTab();
    if (now >= 0 && now == shown && m_notebook.names().value(now) == shownName
        && changes.reloaded.contains(now))
        m_window->showTakenInText(now);
    // Names taken into an empty list select the first of them; a tab moved
    // or deleted elsewhere shows what is selected now.
    else if (now != shown || (now >= 0 && m_notebook.names().value(now) != shownName))
        m_window->showTab();
    // A merged list is written back soon (the autosave), so that what this
    // copy added reaches the other machines.
    if (m_notebook.listNeedsWrite())
        noteChanged();
    watchFiles();
}

void Session::queueOutsideLook(LookScope scope)
{
    // Every note when any of the queued looks wants them.
    if (scope == LookScope::EveryNote)
        m_outsideLookScope = LookScope::EveryNote;
    if (std::exchange(m_outsideLookQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_outsideLookQueued = false;
        if (m_writer) {
            // Our own write, most likely: looked at once it is in.
            m_lookAfterWrite = true;
            return;
        }
        const LookScope queued = std::exchange(m_outsideLookScope, LookScope::ShownNote);
        ErrorHandler::guard([this, queued] {
            takeInOutsideChanges(queued);
            reportWithNotices({});
        });
    });
}

void Session::reportWithNotices(QStringList messages)
{
    const QStringList notices = m_notebook.takeNotices();
    if (m_window && !notices.isEmpty()) {
        // A notice never takes the keyboard: it goes to the window's bar,
        // and what the user types goes on into the edit area.
        m_window->showNotice(notices.join(QLatin1Char('\n')));
    } else {
        messages += notices;
    }
    if (!messages.isEmpty())
        ErrorHandler::report(messages.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- hot key

bool Session::registerHotKey(bool rebind)
{
    const bool asked
        = m_hotKeys->registerHotKey(HotKeyId, m_settings->hotKeyModifiers, m_settings->hotKeyVk, rebind);
    // A later refusal sets it back.
    m_hotKeyState = !asked          ? HotKeyState::Failed
        : m_hotKeys->answersLater() ? HotKeyState::Asked
                                    : HotKeyState::Bound;
    return asked;
}

void Session::releaseHotKey()
{
    m_hotKeys->unregisterHotKey(HotKeyId);
    m_hotKeyState = HotKeyState::Off;
}

void Session::onHotKeyActivated(int id)
{
    if (id == HotKeyId)
        Q_EMIT hotKeyPressed();
}

void Session::applyHotKeySettings(bool accepted)
{
    // The hot key follows the settings at once: clearing the box turns it off now.
    releaseHotKey();
    m_reportHotKeyRefusal = false;
    if (!m_settings || !m_settings->hotKeyUsed)
        return;
    if (m_hotKeys->answersLater()) {
        m_reportHotKeyRefusal = accepted;
        // A combination the user chose is bound even when the desktop lists one already.
        registerHotKey(accepted);
        return;
    }
    if (!registerHotKey() && accepted && m_hotKeys->isAvailable())
        throw Failure(hotKeyTakenMessage());
}
