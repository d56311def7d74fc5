// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>

// The per-user base folders of the XDG base directory rules: a variable that is
// unset, empty or not an absolute path counts as unset and its default applies.
struct XdgFolders
{
    QString configHome; // $XDG_CONFIG_HOME, else ~/.config
    QString dataHome; // $XDG_DATA_HOME, else ~/.local/share

    // From the given values of HOME, XDG_CONFIG_HOME and XDG_DATA_HOME.
    static XdgFolders from(const QString &home, const QString &configHome, const QString &dataHome);
    // From this process's environment.
    static XdgFolders fromEnvironment();
};

// Where one run keeps its files: the settings file, and the notebook folder that
// holds the tab list, the Memo folder and the lock of the running copy.
struct FileLayout
{
    enum class Kind {
        // Beside the executable; the settings file is named after it.
        Portable,
        // The per-user folders: $XDG_CONFIG_HOME/quillet/quillet.ini and the
        // notebook in $XDG_DATA_HOME/quillet/.
        PerUser,
        // A portable build whose folder cannot be written and holds no
        // notebook: the per-user folders.
        PerUserFallback,
        // One folder named on the command line, laid out as the portable one.
        NotebookFolder,
    };

    Kind kind = Kind::Portable;
    QString settingsFile;
    // Absolute, ends with '/'.
    QString notebookDir;

    QString tabsFile() const { return notebookDir + QStringLiteral("Tabs.ini"); }
    QString memoDir() const { return notebookDir + QStringLiteral("Memo/"); }
    // Whether the notebook lives in the per-user folders.
    bool perUser() const { return kind == Kind::PerUser || kind == Kind::PerUserFallback; }
    // Folders to create before the first start, in order.
    QStringList foldersToCreate() const;
    // A few lines for --help: which layout and the paths.
    QString describe() const;

    static FileLayout portable(const QString &executablePath);
    static FileLayout perUserFolders(const XdgFolders &xdg, Kind kind = Kind::PerUser);
    // dir may be relative (to the working folder); the settings file is named
    // after the executable, as beside it.
    static FileLayout notebookFolder(const QString &dir, const QString &executablePath);
    // The portable layout, or the per-user folders when the executable's folder
    // cannot be written and holds no notebook (no tab list, no Memo folder).
    static FileLayout forPortableBuild(const QString &executablePath, const XdgFolders &xdg);

    // The layout of this run, set once at start; Settings reads it. Null until set.
    static const FileLayout *active();
    static void setActive(const FileLayout &layout);
};

// Creates dir and every missing parent; new folders get mode 0700 (the base
// directory rules ask that of the per-user folders). False when it cannot.
bool makeFolders(const QString &dir);
