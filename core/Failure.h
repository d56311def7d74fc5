// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>
#include <exception>

// A failure that carries the message shown to the user. Handlers throw it; the
// application's error handler shows it and the event loop goes on.
class Failure : public std::exception
{
public:
    explicit Failure(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) { }

    const QString &message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The messages of the file layer, with the path in place of %1.
namespace FileMessages {
inline QString cannotOpen(const QString &path)
{
    return QStringLiteral("ファイル %1 は開けません").arg(path);
}
inline QString cannotCreate(const QString &path)
{
    return QStringLiteral("ファイル %1 を作成できません").arg(path);
}
// A link whose target does not exist yet and lies outside the folder of the
// link: following it would make a new file somewhere the user never chose.
inline QString linkLeadsOutside(const QString &link, const QString &target)
{
    return QStringLiteral("リンク %1 の先 %2 はフォルダーの外にあるため、ファイルを作成しません")
        .arg(link, target);
}
inline QString linkLoops(const QString &link)
{
    return QStringLiteral("リンク %1 は循環しているため、ファイルを作成できません").arg(link);
}
inline QString writeError()
{
    return QStringLiteral("ストリームへの書き込みエラー");
}
} // namespace FileMessages
