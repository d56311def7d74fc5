// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/FileLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <optional>
#include <unistd.h>

namespace {

// Empty until setActive. active() returns a pointer into it, so a pointer taken earlier shows
// whatever layout a later setActive stores.
std::optional<FileLayout> activeLayout;

const QString AppFolder = QStringLiteral("quillet");

QString withSlash(const QString &dir)
{
    // A relative dir is resolved against the working folder, and cleanPath removes '.', '..' and
    // doubled slashes. It also drops a trailing slash except on "/", hence the check. Example:
    // "a/../nb" from /home/u gives "/home/u/nb/". The slash lets callers append file names
    // directly, as tabsFile() does.
    QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (!clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    return clean;
}

QString baseOr(const QString &value, const QString &fallback)
{
    // An empty or relative value counts as unset, as the XDG rules ask. For example,
    // XDG_CONFIG_HOME="cfg" gives the fallback base + "/.config".
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return fallback;
}

// The settings file beside a notebook: named after the executable.
QString settingsNamedAfter(const QString &executablePath, const QString &folder)
{
    // Only the last dot and what follows are cut: "quillet.bin" gives "quillet.ini" and "quillet"
    // gives "quillet.ini". folder must already end with '/'.
    QString name = QFileInfo(executablePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot >= 0)
        name.truncate(dot);
    return folder + name + QStringLiteral(".ini");
}

bool holdsNotebook(const QString &folder)
{
    // Either marker is enough. folder ends with '/', so the names are appended directly.
    return QFileInfo::exists(folder + QStringLiteral("Tabs.ini"))
        || QFileInfo::exists(folder + QStringLiteral("Memo"));
}

} // namespace

XdgFolders XdgFolders::from(const QString &home, const QString &configHome, const QString &dataHome)
{
    // An empty HOME falls back to Qt's home path. A given HOME is only cleaned, not checked for
    // being absolute.
    const QString base = home.isEmpty() ? QDir::homePath() : QDir::cleanPath(home);
    return {baseOr(configHome, base + QStringLiteral("/.config")),
            baseOr(dataHome, base + QStringLiteral("/.local/share"))};
}

XdgFolders XdgFolders::fromEnvironment()
{
    return from(qEnvironmentVariable("HOME"), qEnvironmentVariable("XDG_CONFIG_HOME"),
                qEnvironmentVariable("XDG_DATA_HOME"));
}

FileLayout FileLayout::portable(const QString &executablePath)
{
    // Made absolute first, so the notebook folder is absolute even when the program was started by
    // a relative path.
    const QString exe = QFileInfo(executablePath).absoluteFilePath();
    const QString folder = withSlash(QFileInfo(exe).path());
    return {Kind::Portable, settingsNamedAfter(exe, folder), folder};
}

FileLayout FileLayout::perUserFolders(const XdgFolders &xdg, Kind kind)
{
    // configHome and dataHome are used as XdgFolders holds them. Only the notebook folder goes
    // through withSlash and gets its trailing slash.
    return {kind, xdg.configHome + QLatin1Char('/') + AppFolder + QStringLiteral("/quillet.ini"),
            withSlash(xdg.dataHome + QLatin1Char('/') + AppFolder)};
}

FileLayout FileLayout::notebookFolder(const QString &dir, const QString &executablePath)
{
    const QString folder = withSlash(dir);
    return {Kind::NotebookFolder, settingsNamedAfter(executablePath, folder), folder};
}

FileLayout FileLayout::forPortableBuild(const QString &executablePath, const XdgFolders &xdg)
{
    const FileLayout beside = portable(executablePath);
    const QByteArray folder = QFile::encodeName(beside.notebookDir);
    // The fallback needs both conditions: the folder cannot be written and holds no tab list or
    // Memo folder. A notebook already beside a read-only executable therefore stays portable.
    if (::access(folder.constData(), W_OK) != 0 && !holdsNotebook(beside.notebookDir))
        return perUserFolders(xdg, Kind::PerUserFallback);
    return beside;
}

QStringList FileLayout::foldersToCreate() const
{
    // In the portable and notebook-folder layouts the settings file sits in the notebook folder,
    // so one entry results. Both strings end with '/', so the comparison is exact. In the per-user
    // layouts the config folder comes before the data folder.
    QStringList folders {notebookDir};
    const QString settingsFolder = withSlash(QFileInfo(settingsFile).path());
    if (settingsFolder != notebookDir)
        folders.prepend(settingsFolder);
    return folders;
}

QString FileLayout::describe() const
{
    QString where;
    switch (kind) {
    case Kind::Portable:
        where = QStringLiteral("beside the program (portable)");
        break;
    case Kind::PerUser:
        where = QStringLiteral("the per-user folders");
        break;
    case Kind::PerUserFallback:
        where = QStringLiteral("the per-user folders (the program's folder cannot be written)");
        break;
    case Kind::NotebookFolder:
        where = QStringLiteral("the notebook folder given with --notebook");
        break;
    }
    return QStringLiteral("Files of this run: %1\n  settings: %2\n  notebook: %3 (Tabs.ini, Memo/)\n")
        .arg(where, settingsFile, notebookDir);
}

const FileLayout *FileLayout::active()
{
    // Null until setActive has been called once.
    return activeLayout ? &*activeLayout : nullptr;
}

void FileLayout::setActive(const FileLayout &layout)
{
    activeLayout = layout;
}

bool makeFolders(const QString &dir)
{
    // Recurses up to the first folder that exists, then creates downwards. The root is its own
    // parent, which ends the recursion.
    const QString clean = QDir::cleanPath(QDir(dir).absolutePath());
    if (QFileInfo(clean).isDir())
        return true;
    const QString parent = QFileInfo(clean).path();
    if (parent != clean && !makeFolders(parent))
        return false;
    QDir root;
    // The owner-only mode applies only to folders made here; an existing folder keeps its own.
    if (root.mkdir(clean, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return true;
    // Made by someone else in the meantime.
    return QFileInfo(clean).isDir();
}
