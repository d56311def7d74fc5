// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/CommandLine.h"

#include <QCommandLineParser>

CommandLine CommandLine::parse(const QStringList &arguments)
{
    CommandLine result;
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Quillet: a tabbed notepad in the system tray.\n"
                       "A second start with no option shows the running copy of the same notebook."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help and where this run keeps its files."));
    const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                     QStringLiteral("Show the version."));
    const QCommandLineOption notebook(
        QStringLiteral("notebook"),
        QStringLiteral(
            "Use the notebook in <dir> (settings, tab list and Memo/ all there), created if missing."),
        QStringLiteral("dir"));
    const QCommandLineOption autostart(QStringLiteral("autostart"),
                                       QStringLiteral("Start this program at login (on) or no longer (off), "
                                                      "with the same --notebook, then exit."),
                                       QStringLiteral("on|off"));
    const QCommandLineOption show(QStringLiteral("show"),
                                  QStringLiteral("Show the running copy's window (start it if none runs)."));
    const QCommandLineOption hide(QStringLiteral("hide"),
                                  QStringLiteral("Hide the running copy's window into the tray."));
    const QCommandLineOption toggle(
        QStringLiteral("toggle"),
        QStringLiteral("Show or hide the running copy's window (start it if none runs)."));
    const QCommandLineOption writeStignore(
        QStringLiteral("write-stignore"),
        QStringLiteral("In a notebook that Syncthing syncs (a .stfolder in its folder or above), add the "
                       "lines that keep this machine's own files off the others to the folder's .stignore "
                       "(once; your lines stay), then exit."));
    parser.addOptions({help, version, notebook, autostart, writeStignore, show, hide, toggle});
    // Taken before parsing, so that a usage error can print the same generated option list as
    // --help.
    result.helpText = parser.helpText();

    // Every refusal returns through here: action becomes Usage, and whatever was already filled in
    // (notebook, remote) stays in the copy returned.
    auto usage = [&result](const QString &error) {
        result.action = Action::Usage;
        result.error = error;
        return result;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (!parser.positionalArguments().isEmpty())
        return usage(
            QStringLiteral("Unexpected argument '%1'.").arg(parser.positionalArguments().constFirst()));
    // A second --notebook or --autostart is refused rather than the last one winning; each option
    // has a single name, so constLast() gives that name for the message.
    for (const QCommandLineOption *once : {&notebook, &autostart}) {
        if (parser.values(*once).size() > 1)
            return usage(QStringLiteral("Option '%1' given more than once.").arg(once->names().constLast()));
    }
    // --help outranks --version, and the options below change the action only while it is still
    // Run. For example, --help --autostart on stays Help, but the value given to --autostart is
    // still checked.
    if (parser.isSet(help)) {
        result.action = Action::Help;
    } else if (parser.isSet(version)) {
        result.action = Action::Version;
    }

    if (parser.isSet(notebook)) {
        result.notebook = parser.value(notebook);
        // An option given with an empty value, as in --notebook=, is set but empty, and is refused
        // here instead of meaning the build's own layout.
        if (result.notebook.isEmpty())
            return usage(QStringLiteral("Option 'notebook' needs a folder."));
    }

    // Each remote option found overwrites remote. A count above one is refused just below, so when
    // the parse succeeds, remote holds the only one given.
    int remotes = 0;
    const std::pair<const QCommandLineOption *, Remote> remoteOptions[]
        = {{&show, Remote::Show}, {&hide, Remote::Hide}, {&toggle, Remote::Toggle}};
    for (const auto &[option, remote] : remoteOptions) {
        if (parser.isSet(*option)) {
            result.remote = remote;
            ++remotes;
        }
    }
    if (remotes > 1)
        return usage(QStringLiteral("Give only one of --show, --hide and --toggle."));

    if (parser.isSet(autostart)) {
        const QString value = parser.value(autostart);
        if (value != QLatin1String("on") && value != QLatin1String("off"))
            return usage(QStringLiteral("Option 'autostart' takes on or off, not '%1'.").arg(value));
        // Refused even when --help or --version is the action: a wrong combination is always a
        // usage error.
        if (remotes > 0)
            return usage(QStringLiteral("--autostart cannot be combined with --show, --hide or --toggle."));
        result.autostartOn = value == QLatin1String("on");
        if (result.action == Action::Run)
            result.action = Action::Autostart;
    }
    if (parser.isSet(writeStignore)) {
        // Checked against the option itself and not the action, since --help --autostart on
        // --write-stignore would leave the action at Help and slip past.
        if (remotes > 0 || parser.isSet(autostart))
            return usage(QStringLiteral(
                "--write-stignore cannot be combined with --autostart, --show, --hide or --toggle."));
        if (result.action == Action::Run)
            result.action = Action::WriteSyncIgnore;
    }
    // With no other action chosen, this is Run, and remote says whether to pass Show, Hide or
    // Toggle on to the running copy.
    return result;
}
