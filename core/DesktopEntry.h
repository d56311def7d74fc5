// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>
#include <QStringList>

// Desktop entries (the freedesktop.org format of .desktop files) as far as the
// program writes them: its autostart entry.
namespace DesktopEntry {

// One argument of an Exec key, quoted by the desktop entry rules: an argument
// with a reserved character (or empty) goes in double quotes, with a backslash
// before each " ` $ and backslash in it, and a % is doubled so it cannot be read as a field code. The result
// is not yet escaped as a string value (see execValue).
QString quoteArgument(const QString &argument);

// A value of the string type: a backslash doubled, new lines, tabs and
// carriage returns as \n \t \r.
QString stringValue(const QString &text);

// The value of an Exec key for the command line (program first): the quoted
// arguments joined with spaces, then escaped as a string value (\ as \\, new
// lines and tabs as \n \t \r).
QString execValue(const QStringList &command);

// The autostart entry that starts the command at login. Its TryExec names the
// program (the command's first argument), so an entry left behind by a program
// that was removed is skipped instead of failing at every login.
QString autostartEntry(const QString &appId, const QStringList &command);

// $XDG_CONFIG_HOME/autostart/<appId>.desktop
QString autostartPath(const QString &configHome, const QString &appId);

// Writes (atomically, creating the folder) or removes the autostart entry.
// Returns an empty string, or a message saying what failed. removed tells
// whether there was an entry to remove.
QString writeAutostart(const QString &path, const QString &content);
QString removeAutostart(const QString &path, bool *removed = nullptr);

} // namespace DesktopEntry
