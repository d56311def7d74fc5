// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Which language the texts are shown in, from the locale and the user's
// languages.
#include "core/UiLanguage.h"

#include <QTest>

Q_DECLARE_METATYPE(UiLanguage::Language)

class TestUiLanguage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choose_data()
    {
        using L = UiLanguage::Language;
        QTest::addColumn<QString>("messagesLocale");
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<L>("language");
        QTest::newRow("Japanese") << "ja_JP.UTF-8" << QStringList {"ja-JP", "ja"} << L::Japanese;
        QTest::newRow("German") << "de_DE.UTF-8" << QStringList {"de-DE", "de"} << L::English;
        QTest::newRow("English") << "en_US.UTF-8" << QStringList {"en-US", "en"} << L::English;
        QTest::newRow("French, modifier") << "fr_FR@euro" << QStringList {"fr-FR", "fr"} << L::English;
        // No language at all: the texts as written.
        QTest::newRow("C") << "C" << QStringList {"C"} << L::Japanese;
        QTest::newRow("C.UTF-8") << "C.UTF-8" << QStringList {"C"} << L::Japanese;
        QTest::newRow("POSIX") << "POSIX" << QStringList {"C"} << L::Japanese;
        QTest::newRow("nothing set") << "" << QStringList {} << L::Japanese;
        // LANGUAGE does not count in the C locale, as for gettext.
        QTest::newRow("C, LANGUAGE=de") << "C" << QStringList {"de"} << L::Japanese;
        // Elsewhere the first of the user's languages decides (LANGUAGE=ja:de, =en:ja).
        QTest::newRow("German locale, Japanese first")
            << "de_DE.UTF-8" << QStringList {"ja", "de"} << L::Japanese;
        QTest::newRow("Japanese locale, English first")
            << "ja_JP.UTF-8" << QStringList {"en", "ja"} << L::English;
        QTest::newRow("no list: the locale") << "ja_JP" << QStringList {} << L::Japanese;
        QTest::newRow("no list, other locale") << "fr_FR" << QStringList {} << L::English;
        // Jamaican is not Japanese.
        QTest::newRow("jam") << "jam_JM.UTF-8" << QStringList {"jam-JM"} << L::English;
    }
    void choose()
    {
        QFETCH(QString, messagesLocale);
        QFETCH(QStringList, uiLanguages);
        QFETCH(UiLanguage::Language, language);
        QCOMPARE(UiLanguage::choose(messagesLocale, uiLanguages), language);
    }
};

QTEST_APPLESS_MAIN(TestUiLanguage)
#include "tst_uilanguage.moc"
