// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <exception>

// A failure that carries the message shown to the user. Handlers throw it; the
// application's error handler shows it and the event loop goes on.
class Failure : public std::exception
{
public:
    // What went wrong, where the user can do something about it.
    enum class Kind {
        Other,
        DiskFull, // no room left on the disk or in the user's quota: freeing room helps
    };

    explicit Failure(QString message, Kind kind = Kind::Other)
        : m_message(std::move(message)), m_utf8(m_message.toUtf8()), m_kind(kind)
    { }

    const QString &message() const noexcept { return m_message; }
    Kind kind() const noexcept { return m_kind; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
    Kind m_kind = Kind::Other;
};

// The messages of the file layer, with the path in place of %1.
namespace FileMessages {
inline QString cannotOpen(const QString &path)
{
    return QCoreApplication::translate("FileMessages", "ファイル %1 は開けません").arg(path);
}
// A file another program wrote while it was being saved: not replaced.
inline QString changedMeanwhile(const QString &path)
{
    return QCoreApplication::translate(
               "FileMessages",
               "ファイル %1 は保存の途中でほかのプログラムに書き換えられたため、置き換えていません")
        .arg(path);
}
inline QString cannotCreate(const QString &path)
{
    return QCoreApplication::translate("FileMessages", "ファイル %1 を作成できません").arg(path);
}
// A link whose target does not exist yet and lies outside the folder of the
// link: following it would make a new file somewhere the user never chose.
inline QString linkLeadsOutside(const QString &link, const QString &target)
{
    return QCoreApplication::translate("FileMessages",
                                       "リンク %1 の先 %2 はフォルダーの外にあるため、ファイルを作成しません")
        .arg(link, target);
}
inline QString linkLoops(const QString &link)
{
    return QCoreApplication::translate("FileMessages",
                                       "リンク %1 は循環しているため、ファイルを作成できません")
        .arg(link);
}
inline QString writeError()
{
    return QCoreApplication::translate("FileMessages", "ストリームへの書き込みエラー");
}
// A link someone else made: whoever can write the folder it lies in (another
// user, in a shared folder) could point it at a private file of ours.
inline QString untrustedLink(const QString &link, const QString &owner)
{
    return QCoreApplication::translate(
               "FileMessages", "リンク %1 はほかのユーザー (%2) が作ったものなので、その先には書き込みません")
        .arg(link, owner);
}
// No room for the file (ENOSPC), or none left in the user's quota (EDQUOT).
inline QString diskFullText()
{
    return QCoreApplication::translate("FileMessages",
                                       "ディスクがいっぱいのため、ファイル %1 を保存できません");
}
inline QString quotaFullText()
{
    return QCoreApplication::translate(
        "FileMessages", "ディスクの使用量が上限 (クォータ) に達したため、ファイル %1 を保存できません");
}
inline QString diskFull(const QString &path)
{
    return diskFullText().arg(path);
}
inline QString quotaFull(const QString &path)
{
    return quotaFullText().arg(path);
}
// Whether a message is one of these two: the notebook's failures reach the
// program as messages, one per file. Each starts with its text up to the path.
inline bool isDiskFull(const QString &message)
{
    for (const QString &text : {diskFullText(), quotaFullText()}) {
        if (message.startsWith(QStringView(text).left(text.indexOf(QLatin1String("%1")))))
            return true;
    }
    return false;
}
// Said after the failures of an automatic save when the disk is full: the
// note is not lost, and nothing needs to be done but making room.
inline QString keptUntilRoom()
{
    return QCoreApplication::translate(
        "FileMessages",
        "入力した内容はメモリ上に残してあります。空きができれば、次の自動保存か終了のときに保存します");
}
// The failures of an automatic save as one message: keptUntilRoom() follows
// when the disk is full.
inline QString autosaveReport(const QStringList &messages)
{
    QString report = messages.join(QLatin1Char('\n'));
    for (const QString &message : messages) {
        if (isDiskFull(message))
            return report + QLatin1Char('\n') + keptUntilRoom();
    }
    return report;
}
// What the failures of an automatic save come from, to tell the user once
// per cause: every file the full disk refuses is one cause, and any other
// failure its own.
inline QStringList causes(const QStringList &messages)
{
    QStringList out;
    for (const QString &message : messages) {
        const QString cause = isDiskFull(message) ? diskFull(QString()) : message;
        if (!out.contains(cause))
            out.append(cause);
    }
    return out;
}
} // namespace FileMessages
