// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// Syncthing's ignore file (.stignore) for a notebook in a Syncthing folder:
// our lines keep what belongs to one machine (a temporary a crash left, an
// older version's lock) off the other machines. The user's own lines are
// kept as they are: our block is added once, behind them, marked by its
// first line.
namespace SyncIgnore {

// The comment line that starts our block.
QByteArray markerLine();
// Our block: the marker line and the patterns, each line ending in lineEnd.
QByteArray block(const QByteArray &lineEnd = "\n");
// existing with our block behind its lines (in its own line ends); none
// when existing already holds the block's marker line.
std::optional<QByteArray> withOurBlock(const QByteArray &existing);

// The Syncthing folder dir lies in: dir or the nearest folder above it that
// holds Syncthing's marker ".stfolder" ("…/" at its end); empty when none does.
QString syncthingFolderOf(const QString &dir);

struct Outcome
{
    enum class Result {
        Written, // our block was added (or the file made with it)
        AlreadyThere, // the file holds our block: left as it is
        NotSynced, // no Syncthing folder holds dir: nothing written
    };
    Result result = Result::NotSynced;
    QString path; // the .stignore looked at (empty for NotSynced)
};
// Adds our block to the .stignore of the Syncthing folder that holds
// notebookDir, atomically, keeping its mode and the user's lines; a file
// changed between the read and the write is not replaced. Throws Failure.
Outcome write(const QString &notebookDir);

} // namespace SyncIgnore
