// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/UiLanguage.h"

#include <QLocale>

namespace UiLanguage {

namespace {

// The language part of a locale or language name: "ja_JP.UTF-8" and "ja-JP"
// give "ja", "C.UTF-8" gives "C".
QStringView languageOf(QStringView name)
{
    qsizetype end = 0;
    while (end < name.size() && name.at(end) != u'_' && name.at(end) != u'-' && name.at(end) != u'.'
           && name.at(end) != u'@')
        ++end;
    return name.left(end);
}

// The locale without a language: empty, C or POSIX.
bool isPlain(QStringView name)
{
    const QStringView language = languageOf(name);
    return language.isEmpty() || language == u"C" || language == u"POSIX";
}

} // namespace

Language choose(const QString &messagesLocale, const QStringList &uiLanguages)
{
    if (isPlain(messagesLocale))
        return Language::Japanese;
    const QString first = uiLanguages.isEmpty() ? messagesLocale : uiLanguages.first();
    if (isPlain(first) || languageOf(first) == u"ja")
        return Language::Japanese;
    return Language::English;
}

Language fromEnvironment()
{
    QString messages;
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        messages = qEnvironmentVariable(name);
        if (!messages.isEmpty())
            break;
    }
    return choose(messages, QLocale::system().uiLanguages());
}

} // namespace UiLanguage
