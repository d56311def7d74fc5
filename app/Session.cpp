// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/Session.h"

#include "core/Failure.h"
#include "gui/ErrorHandler.h"
#include "platform/HotKeyBackend.h"
#include "settings/Settings.h"

#include <QCoreApplication>
#include <QFileInfo>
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
        return QStringLiteral("ホットキーを登録できませんでした。このデスクトップはグローバルホットキーを"
                              "提供していません。デスクトップポータルに GlobalShortcuts がありません");
    case PortalHotKey::Problem::Refused:
        return QStringLiteral("ホットキーを登録できませんでした。デスクトップがこの組み合わせの登録を"
                              "断りました");
    case PortalHotKey::Problem::MouseButton:
        return QStringLiteral("ホットキーを登録できませんでした。このデスクトップではマウスのボタンを"
                              "ホットキーにできません");
    case PortalHotKey::Problem::UnknownKey:
        break;
    }
    return QStringLiteral("ホットキーを登録できませんでした。このキーボードにないキーです");
}

// An X11 grab that failed at once: the combination is taken or not on this keyboard.
QString hotKeyTakenMessage()
{
    return QStringLiteral("ホットキーを登録できませんでした。"
                          "ほかのプログラムが同じ組み合わせを使っているか、"
                          "このキーボードにないキーです");
}

} // namespace

Session::Session(const QString &executablePath, QObject *parent)
    : QObject(parent), m_executablePath(executablePath), m_hotKeys(HotKeyBackend::forSession())
{
    m_autosaveTimer = new QTimer(this);
    m_autosaveTimer->setSingleShot(true);
    m_autosaveTimer->setInterval(AutosaveDelayMs);
    connect(m_autosaveTimer, &QTimer::timeout, this, [this] { ErrorHandler::guard([this] { autosave(); }); });
    connect(m_hotKeys.get(), &HotKeyBackend::activated, this, &Session::onHotKeyActivated);
    connect(m_hotKeys.get(), &HotKeyBackend::refused, this, [this](int, PortalHotKey::Problem problem) {
        if (std::exchange(m_reportHotKeyRefusal, false))
            ErrorHandler::report(hotKeyMessage(problem));
    });
}

Session::~Session()
{
    finish();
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

    step(QStringLiteral("TabChange"));
    try {
        // The files were just read: nothing to look at again.
        window.showTab();
    } catch (...) {
        // Showing the first tab may fail; start-up goes on regardless.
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

void Session::finish()
{
    if (m_finished)
        return;
    m_finished = true;
    m_autosaveTimer->stop();
    if (m_settings && m_window) {
        // Every step runs even when an earlier one failed, so a failed notebook
        // save still writes the settings and releases the hot key and the icon.
        step(QStringLiteral("SaveNotebook"));
        ErrorHandler::guard([this] { saveNotebook(); });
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
}

// ---------------------------------------------------------------- notebook files

void Session::loadNotebook()
{
    m_notebook.load(m_settings->tabsFileName, m_settings->memoDir);
}

const QList<TabText> &Session::tabTexts()
{
    if (m_window)
        m_window->commitEdit();
    return m_notebook.texts();
}

void Session::noteChanged()
{
    m_autosaveTimer->start();
}

bool Session::autosavePending() const
{
    return m_autosaveTimer->isActive();
}

void Session::saveNotebook()
{
    if (!m_settings)
        return;
    if (m_window)
        m_window->commitEdit();
    QStringList messages;
    try {
        m_notebook.save();
    } catch (const Failure &failure) {
        messages.append(failure.message());
    }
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
        if (m_window)
            m_window->commitEdit();
        m_notebook.save();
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
    if (!m_settings || !m_window)
        return;
    takeInOutsideChanges();
    const Notebook::SaveResult saved = m_notebook.saveChanges();
    const QStringList &errors = saved.errors;
    // The edit area must not keep the old text of a file the write took in,
    // or the next keystroke would bring it back over that change.
    if (const int shown = m_window->shownTab(); shown >= 0 && saved.takenIn.reloaded.contains(shown))
        m_window->showTakenInText(shown);
    // Report a failure once, and again only when it changes; a failing file
    // stays marked and is tried again at the next change and at exit. The
    // notices come once from the notebook and are shown whatever the failures.
    // A full disk is one cause however many notes it stops.
    const QStringList causes = FileMessages::causes(errors);
    const bool reportErrors = !errors.isEmpty() && causes != m_lastAutosaveCauses;
    m_lastAutosaveCauses = causes;
    reportWithNotices(reportErrors ? QStringList {FileMessages::autosaveReport(errors)} : QStringList());
}

// ---------------------------------------------------------------- other programs' changes

void Session::takeInOutsideChanges(LookScope scope)
{
    if (!m_settings || !m_window)
        return;
    m_window->commitEdit();
    const int shown = m_window->shownTab();
    if (scope == LookScope::ShownNote && shown < 0)
        return takeInOutsideChanges(LookScope::EveryNote);
    const Notebook::OutsideChanges changes
        = m_notebook.takeInOutsideChanges(scope == LookScope::ShownNote ? shown : -1);
    if (shown >= 0 && changes.reloaded.contains(shown))
        m_window->showTakenInText(shown);
    // Names taken into an empty list select the first of them.
    if (m_window->shownTab() != shown)
        m_window->showTab();
}

void Session::queueOutsideLook()
{
    if (std::exchange(m_outsideLookQueued, true))
        return;
    QTimer::singleShot(0, this, [this] {
        m_outsideLookQueued = false;
        // The window shown or activated: what the user sees now is the shown
        // note and the list. Every other note is looked at when its tab is
        // chosen and before every save, so this costs one note however large
        // the notebook (and nothing is looked at twice at the start).
        ErrorHandler::guard([this] {
            takeInOutsideChanges(LookScope::ShownNote);
            reportWithNotices({});
        });
    });
}

void Session::reportWithNotices(QStringList messages)
{
    messages += m_notebook.takeNotices();
    if (!messages.isEmpty())
        ErrorHandler::report(messages.join(QLatin1Char('\n')));
}

// ---------------------------------------------------------------- hot key

bool Session::registerHotKey()
{
    return m_hotKeys->registerHotKey(HotKeyId, m_settings->hotKeyModifiers, m_settings->hotKeyVk);
}

void Session::releaseHotKey()
{
    m_hotKeys->unregisterHotKey(HotKeyId);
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
        registerHotKey();
        return;
    }
    if (!registerHotKey() && accepted && m_hotKeys->isAvailable())
        throw Failure(hotKeyTakenMessage());
}
