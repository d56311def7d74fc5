// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>
#include <QStringList>

// The program's command line: what this start is asked to do.
struct CommandLine
{
    enum class Action {
        Run, // start, or pass Remote on to the running copy
        Help, // print the help and the files of this run
        Version, // print the version
        Autostart, // write or remove the autostart entry
        WriteSyncIgnore, // add our lines to the Syncthing folder's .stignore
        Usage, // a wrong command line: Error and the usage on stderr, exit 2
    };
    enum class Remote { None, Show, Hide, Toggle };

    Action action = Action::Run;
    Remote remote = Remote::None;
    // --notebook DIR as given (empty: the build's own layout).
    QString notebook;
    bool autostartOn = false;
    QString error;
    // The generated option list, for --help and for usage errors.
    QString helpText;

    static CommandLine parse(const QStringList &arguments);
};
