// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/MainWindow.h"
#include "app/Session.h"
#include "core/CommandLine.h"
#include "core/DesktopEntry.h"
#include "core/Failure.h"
#include "core/FileLayout.h"
#include "core/SyncIgnore.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "platform/SingleInstance.h"
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#ifndef QUILLET_APP_ID
#define QUILLET_APP_ID "io.github.quillet.Quillet"
#endif
#ifndef QUILLET_VERSION
#define QUILLET_VERSION "0"
#endif

namespace {

const QString AppId = QStringLiteral(QUILLET_APP_ID);

// The installed build (make install, the package) keeps its files in the
// per-user folders; the portable build beside the executable.
#ifdef QUILLET_INSTALLED_LAYOUT
constexpr bool InstalledLayout = true;
#else
constexpr bool InstalledLayout = false;
#endif

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

FileLayout chooseLayout(const CommandLine &commandLine)
{
    const QString exe = QCoreApplication::applicationFilePath();
    if (!commandLine.notebook.isEmpty())
        return FileLayout::notebookFolder(commandLine.notebook, exe);
    if (InstalledLayout)
        return FileLayout::perUserFolders(XdgFolders::fromEnvironment());
    return FileLayout::forPortableBuild(exe, XdgFolders::fromEnvironment());
}

// A path that does not survive the round trip through the file-name encoding
// cannot be written into a desktop entry faithfully.
bool encodable(const QString &path)
{
    return QFile::decodeName(QFile::encodeName(path)) == path && !path.contains(QChar::ReplacementCharacter);
}

int setAutostart(const CommandLine &commandLine, const FileLayout &layout)
{
    const QString path = DesktopEntry::autostartPath(XdgFolders::fromEnvironment().configHome, AppId);
    QString error;
    if (commandLine.autostartOn) {
        QStringList command {QCoreApplication::applicationFilePath()};
        if (!commandLine.notebook.isEmpty()) {
            QString folder = layout.notebookDir;
            if (folder.size() > 1)
                folder.chop(1);
            command << QStringLiteral("--notebook") << folder;
        }
        for (const QString &argument : command) {
            if (!encodable(argument)) {
                print(stderr,
                      QStringLiteral("quillet: cannot start %1 at login: the path is not valid text\n")
                          .arg(argument));
                return 1;
            }
        }
        error = DesktopEntry::writeAutostart(path, DesktopEntry::autostartEntry(AppId, command));
        if (error.isEmpty())
            print(stdout, QStringLiteral("quillet: starts at login: %1\n").arg(path));
    } else {
        bool removed = false;
        error = DesktopEntry::removeAutostart(path, &removed);
        if (error.isEmpty() && removed)
            print(stdout, QStringLiteral("quillet: no longer starts at login (%1 removed)\n").arg(path));
        else if (error.isEmpty())
            print(stdout, QStringLiteral("quillet: did not start at login (there was no %1)\n").arg(path));
    }
    if (!error.isEmpty()) {
        print(stderr, QStringLiteral("quillet: %1\n").arg(error));
        return 1;
    }
    return 0;
}

int writeSyncIgnore(const FileLayout &layout)
{
    QString folder = layout.notebookDir;
    if (folder.size() > 1)
        folder.chop(1);
    try {
        const SyncIgnore::Outcome outcome = SyncIgnore::write(layout.notebookDir);
        switch (outcome.result) {
        case SyncIgnore::Outcome::Result::NotSynced:
            print(stderr,
                  QStringLiteral("quillet: %1 is not in a Syncthing folder (no .stfolder there or above); "
                                 "nothing written\n")
                      .arg(folder));
            return 1;
        case SyncIgnore::Outcome::Result::AlreadyThere:
            print(stdout, QStringLiteral("quillet: %1 already holds Quillet's lines\n").arg(outcome.path));
            return 0;
        case SyncIgnore::Outcome::Result::Written:
            print(stdout, QStringLiteral("quillet: Quillet's lines added to %1\n").arg(outcome.path));
            return 0;
        }
    } catch (const Failure &failure) {
        print(stderr, QStringLiteral("quillet: %1\n").arg(failure.message()));
    }
    return 1;
}

// Everything a start does without a display: help, version, autostart and
// usage errors. Returns the exit status, or -1 when the program is to run.
int runWithoutDisplay(int argc, char *argv[], CommandLine &commandLine)
{
    QCoreApplication core(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    commandLine = CommandLine::parse(QCoreApplication::arguments());
    switch (commandLine.action) {
    case CommandLine::Action::Usage:
        print(stderr, QStringLiteral("quillet: %1\n\n%2").arg(commandLine.error, commandLine.helpText));
        return 2;
    case CommandLine::Action::Version:
        print(stdout, QStringLiteral("quillet %1\n").arg(QStringLiteral(QUILLET_VERSION)));
        return 0;
    case CommandLine::Action::Help:
        print(stdout, commandLine.helpText + QLatin1Char('\n') + chooseLayout(commandLine).describe());
        return 0;
    case CommandLine::Action::Autostart:
        return setAutostart(commandLine, chooseLayout(commandLine));
    case CommandLine::Action::WriteSyncIgnore:
        return writeSyncIgnore(chooseLayout(commandLine));
    case CommandLine::Action::Run:
        break;
    }
    return -1;
}

// Sends the command to the copy that holds the notebook. A copy that has just
// taken the lock may not listen yet: keep trying while it holds the lock.
bool sendToRunningCopy(SingleInstance &instance, SingleInstance::Command command)
{
    // The desktop's token for this start lets the running copy's window take
    // the focus on Wayland.
    const QByteArray activationToken = qgetenv("XDG_ACTIVATION_TOKEN");
    const QDeadlineTimer deadline(5000);
    while (true) {
        if (instance.notifyRunningCopy(command, 1000, activationToken))
            return true;
        if (deadline.hasExpired() || !instance.heldByAnotherCopy())
            return false;
        QThread::msleep(100);
    }
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Sanitizer builds only: Qt's Wayland plug-in leaves its protocol objects
// (the compositor, the seat, activation tokens) for the process's end to free.
// Those are not ours to fix; every other leak still fails the run.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libwayland-client.so\n";
}
#endif

int main(int argc, char *argv[])
{
    // A long note's text and bytes come and go in buffers of many MiB. Once
    // one such buffer is freed, glibc raises its mmap threshold and keeps the
    // later ones in the heap, resident long after the note is left; a fixed
    // threshold gives each back to the system when it is freed.
    mallopt(M_MMAP_THRESHOLD, 1024 * 1024);

    CommandLine commandLine;
    if (const int status = runWithoutDisplay(argc, argv, commandLine); status >= 0)
        return status;

    Application app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    QCoreApplication::setApplicationVersion(QStringLiteral(QUILLET_VERSION));
    QGuiApplication::setDesktopFileName(AppId);
    app.loadTranslations();

    // A notebook folder whose name is not UTF-8 (a zip from Windows unpacked
    // as it is) has no faithful name here: opening the name it decodes to
    // would make a new, empty notebook beside it. Nothing is written.
    if (!commandLine.notebook.isEmpty()) {
        QByteArray faithless;
        for (int i = 1; i < argc; ++i) {
            const QByteArray raw(argv[i]);
            if (QFile::encodeName(QFile::decodeName(raw)) != raw)
                faithless = raw;
        }
        const QByteArray cwd = QFile::encodeName(QDir::currentPath());
        char *realCwd = ::getcwd(nullptr, 0);
        if (realCwd && QByteArray(realCwd) != cwd && QDir::isRelativePath(commandLine.notebook))
            faithless = realCwd;
        std::free(realCwd);
        if (!faithless.isNull()) {
            const QString message
                = QCoreApplication::translate(
                      "main",
                      "ノートブックのフォルダー %1 は名前が UTF-8 ではないため、開けません。"
                      "何も書き込まずに終了します。フォルダーの名前を変えてから開いてください")
                      .arg(QString::fromUtf8(faithless.toPercentEncoding("/ ")));
            print(stderr, QStringLiteral("quillet: %1\n").arg(message));
            ErrorHandler::report(message);
            return 1;
        }
    }

    const FileLayout layout = chooseLayout(commandLine);
    // A second copy on the same notebook would overwrite the first one's notes
    // at exit: it passes its request to the running copy and touches no file.
    SingleInstance instance(layout.notebookDir);
    if (commandLine.remote == CommandLine::Remote::Hide) {
        // Nothing runs: nothing to hide, and nothing is created.
        if (!sendToRunningCopy(instance, SingleInstance::Command::Hide))
            print(stderr, QStringLiteral("quillet: no copy runs on %1\n").arg(layout.notebookDir));
        return 0;
    }

    for (const QString &folder : layout.foldersToCreate()) {
        if (!makeFolders(folder)) {
            const QString message = QStringLiteral("Cannot create the folder %1").arg(folder);
            print(stderr, QStringLiteral("quillet: %1\n").arg(message));
            ErrorHandler::report(message);
            return 1;
        }
    }
    FileLayout::setActive(layout);

    // The end of the desktop session ends the program through the same
    // shut-down order as closing its window, so every note is saved, also
    // while a message box or dialog is open.
    TerminationSignals terminationSignals;
    // A write past a file-size limit then fails like a full disk, with a
    // message, instead of ending the program and every unsaved note with it.
    std::signal(SIGXFSZ, SIG_IGN);
    QObject::connect(&terminationSignals, &TerminationSignals::received, &app,
                     [] { Application::requestQuit(); });
    QObject::connect(&app, &QGuiApplication::commitDataRequest, &app, [] { Application::requestQuit(); });

    if (!instance.acquire()) {
        const auto command = commandLine.remote == CommandLine::Remote::Toggle
            ? SingleInstance::Command::Toggle
            : SingleInstance::Command::Show;
        if (sendToRunningCopy(instance, command))
            return 0;
        // Refused: say why in a box too, as a start from a menu has no terminal.
        print(stderr, QStringLiteral("quillet: %1\n").arg(instance.errorString()));
        ErrorHandler::report(instance.errorString());
        return 1;
    }

    Session session;
    MainWindow window(session);
    QObject::connect(&instance, &SingleInstance::commandReceived, &window,
                     [&window](SingleInstance::Command command, const QByteArray &activationToken) {
                         switch (command) {
                         case SingleInstance::Command::Show:
                             window.showFromAnotherCopy(activationToken);
                             break;
                         case SingleInstance::Command::Hide:
                             window.hideFromAnotherCopy();
                             break;
                         case SingleInstance::Command::Toggle:
                             window.toggleFromAnotherCopy(activationToken);
                             break;
                         }
                     });
    if (!session.start(window)) {
        window.hide();
        session.finish();
        return 1;
    }
    // Qt's X11 connection calls exit() when the display goes away (the X
    // server died or the connection broke), so the shut-down order below
    // never runs: the notes are saved from exit() instead, without the
    // display. Registered after Qt's own exit handlers, so it runs before them.
    std::atexit(Session::saveRunningSessionAtExit);
    int result = 0;
    for (;;) {
        // Asked to end while a message of the start was open: the window is
        // not shown and the shut-down order runs at once.
        if (!Application::quitRequested()) {
            window.show();
            result = app.exec();
        }
        window.hide();
        // A failed save at exit that the user cancelled: the program goes on.
        if (session.finish())
            break;
    }
    return result;
}
