// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

// A temporary notebook folder (Tabs.ini and Memo/) for the tests of the
// notebook without a window, and the code page 932 texts they use. A test
// class derives from it beside QObject and calls makeFolder() in init().

#include "TestFiles.h"
#include "core/Notebook.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

// 日本語, 仕事, メモ, 追記 in code page 932, and a UTF-8 byte-order mark.
inline const QByteArray sjisNihongo("\x93\xFA\x96\x7B\x8C\xEA");
inline const QByteArray sjisShigoto("\x8E\x64\x8E\x96");
inline const QByteArray sjisMemo("\x83\x81\x83\x82");
inline const QByteArray sjisTsuiki("\x92\xC7\x8B\x4C");
inline const QByteArray bom("\xEF\xBB\xBF");

class NotebookFolder
{
protected:
    using Names = QList<QByteArray>;

    ~NotebookFolder() { removeFolder(); }

    // A new folder with an empty Memo/ in it.
    bool makeFolder()
    {
        removeFolder();
        m_dir = std::make_unique<QTemporaryDir>();
        return m_dir->isValid() && QDir(m_dir->path()).mkpath(QStringLiteral("Memo"));
    }

    QString path(const QString &name) const { return m_dir->filePath(name); }
    QString tabsFile() const { return path(QStringLiteral("Tabs.ini")); }
    QString memoDir() const { return path(QStringLiteral("Memo/")); }
    QString memoFile(const QByteArray &name) const { return NoteFiles::textFilePath(memoDir(), name); }

    // The list naming the tabs in order, and each tab's text file.
    void writeNotebook(const QList<std::pair<QByteArray, QByteArray>> &tabs)
    {
        Names names;
        for (const auto &[name, text] : tabs) {
            names.append(name);
            TestFiles::writeRaw(memoFile(name), text);
        }
        TestFiles::writeRaw(tabsFile(), TestFiles::crlf(names));
    }

    static Names texts(const Notebook &notebook)
    {
        Names out;
        for (const TabText &entry : notebook.texts())
            out.append(entry.text);
        return out;
    }

    // Files by their names' bytes, for names that are not UTF-8 (no QString
    // path holds them): a file of the memo folder by its name without
    // ".txt", or the list by "Tabs.ini".
    QByteArray nativePath(const QByteArray &file) const
    {
        const QByteArray folder = QFile::encodeName(m_dir->path()) + '/';
        return file == "Tabs.ini" ? folder + file : folder + "Memo/" + file + ".txt";
    }
    // Written in place, as an editor that keeps the inode does.
    bool writeNative(const QByteArray &file, const QByteArray &bytes) const
    {
        std::FILE *out = std::fopen(nativePath(file).constData(), "wb");
        if (!out)
            return false;
        const bool written
            = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size());
        return std::fclose(out) == 0 && written;
    }
    // The file's bytes, or "<missing>".
    QByteArray readNative(const QByteArray &file) const
    {
        std::FILE *in = std::fopen(nativePath(file).constData(), "rb");
        if (!in)
            return "<missing>";
        QByteArray bytes;
        char buffer[4096];
        for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
            bytes.append(buffer, qsizetype(got));
        std::fclose(in);
        return bytes;
    }
    // The names (bytes, without ".txt") of the files in the memo folder, sorted.
    Names memoFiles() const
    {
        Names names;
        if (DIR *dir = ::opendir((QFile::encodeName(m_dir->path()) + "/Memo").constData())) {
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    names.append(name.endsWith(".txt") ? name.chopped(4) : name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    // QTemporaryDir removes by QString names, which a file name that is not
    // UTF-8 has none of, and not from a folder a test made read-only: the
    // folder is emptied here by the names' bytes, write permission given back.
    static void removeNative(const QByteArray &path)
    {
        struct stat status = {};
        if (::lstat(path.constData(), &status) != 0)
            return;
        if (!S_ISDIR(status.st_mode)) {
            ::unlink(path.constData());
            return;
        }
        ::chmod(path.constData(), 0700);
        if (DIR *dir = ::opendir(path.constData())) {
            Names entries;
            while (const dirent *entry = ::readdir(dir)) {
                const QByteArray name(entry->d_name);
                if (name != "." && name != "..")
                    entries.append(path + '/' + name);
            }
            ::closedir(dir);
            for (const QByteArray &entry : entries)
                removeNative(entry);
        }
        ::rmdir(path.constData());
    }
    void removeFolder()
    {
        if (m_dir && m_dir->isValid())
            removeNative(QFile::encodeName(m_dir->path()));
        m_dir.reset();
    }

    std::unique_ptr<QTemporaryDir> m_dir;
};
