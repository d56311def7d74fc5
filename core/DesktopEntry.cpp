// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/DesktopEntry.h"

#include "core/FileLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace DesktopEntry {

// The argument is put in double quotes only if it is empty or holds a reserved character. For
// example, `a b` becomes `"a b"`, and `50%` becomes `50%%` without quotes because % is not
// reserved.
QString quoteArgument(const QString &argument)
{
    static const QString reserved = QStringLiteral(" \t\n\r\"'\\><~|&;$*?#()`");
    // An empty argument still gets quoted as "", so it stays one argument on the Exec line instead
    // of vanishing.
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            quote = true;
            break;
        }
    }
    QString out;
    out.reserve(argument.size() + 8);
    if (quote)
        out += QLatin1Char('"');
    for (const QChar c : argument) {
        // Escaping happens only inside quotes. Outside quotes none of these four characters can
        // occur, since each of them is reserved and forces quoting.
        if (quote
            && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
                || c == QLatin1Char('\\')))
            out += QLatin1Char('\\');
        out += c;
        // A % is doubled whether or not the argument is quoted.
        if (c == QLatin1Char('%'))
            out += QLatin1Char('%');
    }
    if (quote)
        out += QLatin1Char('"');
    return out;
}

QString stringValue(const QString &text)
{
    QString value;
    value.reserve(text.size() + 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '\\':
            value += QStringLiteral("\\\\");
            break;
        case '\n':
            value += QStringLiteral("\\n");
            break;
        case '\t':
            value += QStringLiteral("\\t");
            break;
        case '\r':
            value += QStringLiteral("\\r");
            break;
        default:
            value += c;
        }
    }
    return value;
}

QString execValue(const QStringList &command)
{
    QStringList quoted;
    for (const QString &argument : command)
        quoted << quoteArgument(argument);
    // Quoting comes first and string escaping second, so a backslash is doubled twice. For
    // example, `a\b` becomes `"a\\b"` after quoting, then `"a\\\\b"` in the value.
    return stringValue(quoted.join(QLatin1Char(' ')));
}

QString autostartEntry(const QString &appId, const QStringList &command)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Quillet\n"
                          "Name[ja]=Quillet メモ帳\n"
                          "Comment=Start Quillet in the system tray at login\n"
                          "Comment[ja]=ログイン時に Quillet をタスクトレイで起動します\n"
                          "Icon=%1\n"
                          "TryExec=%2\n"
                          "Exec=%3\n"
                          "Terminal=false\n"
                          "X-GNOME-Autostart-enabled=true\n")
        .arg(appId, stringValue(command.value(0)), execValue(command));
}

QString autostartPath(const QString &configHome, const QString &appId)
{
    // No separator is added between the parts, so configHome is expected to have no trailing
    // slash.
    return configHome + QStringLiteral("/autostart/") + appId + QStringLiteral(".desktop");
}

QString writeAutostart(const QString &path, const QString &content)
{
    const QString folder = QFileInfo(path).path();
    // The folder has to exist before QSaveFile can create its temporary file beside the target.
    if (!makeFolders(folder))
        return QStringLiteral("cannot create the folder %1").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    file.write(content.toUtf8());
    // commit() renames the temporary over the entry only on success. On failure any earlier entry
    // is left untouched.
    if (!file.commit())
        return QStringLiteral("cannot write %1: %2").arg(path, file.errorString());
    return {};
}

QString removeAutostart(const QString &path, bool *removed)
{
    if (removed)
        *removed = false;
    QFile file(path);
    // A dangling link is not reported by exists(), which follows the link. isSymLink() catches it,
    // so the stale link is still removed.
    if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
        return {};
    if (!file.remove())
        return QStringLiteral("cannot remove %1: %2").arg(path, file.errorString());
    if (removed)
        *removed = true;
    return {};
}

} // namespace DesktopEntry
