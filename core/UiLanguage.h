// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QString>
#include <QStringList>

// The language of the program's texts: its own Japanese, or the English
// translation for everyone else.
namespace UiLanguage {

enum class Language { Japanese, English };

// messagesLocale is the locale messages follow (LC_ALL, else LC_MESSAGES, else
// LANG); uiLanguages the user's languages, most wanted first, as
// QLocale::uiLanguages() gives them. The C and POSIX locales keep the Japanese
// texts (the user's language list does not count there, as for gettext);
// otherwise the first language decides.
Language choose(const QString &messagesLocale, const QStringList &uiLanguages);

// The same from this process's environment, read as Qt reads it.
Language fromEnvironment();

} // namespace UiLanguage
