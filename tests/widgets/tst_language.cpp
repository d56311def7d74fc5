// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The texts in the language the environment chooses: ctest runs this test
// under several locales (tests/CMakeLists.txt), each with the texts it must
// show in TEXTS_LANGUAGE ("ja" or "en"), after the same start-up call as the
// program's.
#include "RunningProgram.h"
#include "core/Failure.h"
#include "core/TabList.h"
#include "gui/Application.h"
#include "gui/ErrorHandler.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace {

bool english()
{
    return qEnvironmentVariable("TEXTS_LANGUAGE") == QLatin1String("en");
}

// The Japanese text or its English translation, whichever this run shows.
QString text(const char *japanese, const char *inEnglish)
{
    return english() ? QString::fromUtf8(inEnglish) : QString::fromUtf8(japanese);
}

// Each action's caption, in menu order (separators left out).
QStringList captions(const QMenu *menu)
{
    QStringList out;
    for (const QAction *action : menu->actions()) {
        if (!action->isSeparator())
            out.append(action->text());
    }
    return out;
}

// The letter after the single '&' of a caption.
QChar mnemonic(const QString &caption)
{
    const qsizetype at = caption.indexOf(QLatin1Char('&'));
    if (at < 0 || at + 1 >= caption.size() || caption.indexOf(QLatin1Char('&'), at + 1) >= 0)
        return {};
    return caption.at(at + 1).toLower();
}

} // namespace

class LanguageTest : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QStringList m_errors;

    std::unique_ptr<RunningProgram> program()
    {
        return std::make_unique<RunningProgram>(m_dir.path() + QStringLiteral("/quillet"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString expected = qEnvironmentVariable("TEXTS_LANGUAGE");
        QVERIFY2(expected == QLatin1String("ja") || expected == QLatin1String("en"),
                 "TEXTS_LANGUAGE is ja or en");
        QVERIFY(m_dir.isValid());
        ErrorHandler::setSink([this](const QString &, const QString &message) { m_errors.append(message); });
    }
    void cleanupTestCase() { ErrorHandler::setSink({}); }

    void menus_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("tray") << "PopupTasktray"
                              << QStringList {text("表示(&S)", "&Show"), text("貼り付け(&P)", "&Paste"),
                                              text("終了(&X)", "E&xit")};
        QTest::newRow("tab") << "PopupTabMenu"
                             << QStringList {text("新規作成(&N)", "&New"), text("名前の変更(&M)", "&Rename"),
                                             text("削除(&D)", "&Delete"),
                                             text("設定...(&C)", "&Settings...")};
    }
    void menus()
    {
        QFETCH(QString, menu);
        QFETCH(QStringList, captions);
        const auto form = program();
        const auto *shown = form->findChild<QMenu *>(menu);
        QVERIFY(shown);
        QCOMPARE(::captions(shown), captions);
        // Every item has its own key in the menu.
        QSet<QChar> keys;
        for (const QString &caption : captions) {
            const QChar key = mnemonic(caption);
            QVERIFY2(!key.isNull() && !keys.contains(key), qPrintable(caption));
            keys.insert(key);
        }
    }

    void settingsDialog()
    {
        QWidget mainWindow;
        Settings info(&mainWindow, m_dir.path() + QStringLiteral("/quillet"));
        SettingsDialog dialog(info, &mainWindow);
        dialog.show();
        QCOMPARE(dialog.windowTitle(), text("設定", "Settings"));
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("CheckHotKeyEnabled"))->text(),
                 text("有効にする", "Enabled"));
        QCOMPARE(dialog.findChild<QCheckBox *>(QStringLiteral("CheckBoxRunTasktray"))->text(),
                 text("起動時、タスクトレイに格納する", "Start hidden in the tray"));
        QCOMPARE(dialog.cancelButton()->text(), text("キャンセル", "Cancel"));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("OK"));
        // The key list: named keys are translated, the others stay as they are.
        const auto *keys = dialog.findChild<QComboBox *>(QStringLiteral("ComboHotKey"));
        QVERIFY(keys->findText(text("左クリック", "Left click")) >= 0);
        QVERIFY(keys->findText(QStringLiteral("F12")) >= 0);
        QCOMPARE(keys->count(), 103);
        // Every label of the form in this language: none is left in the other.
        for (const QLabel *label : dialog.findChildren<QLabel *>()) {
            const bool japanese
                = label->text().contains(QRegularExpression(QStringLiteral("[\\x{3040}-\\x{30ff}]")));
            QVERIFY2(japanese != english() || label->text().isEmpty(), qPrintable(label->text()));
        }
    }

    void messages()
    {
        QCOMPARE(TabList::readErrorMessage(3),
                 text("3 番目のタブの参照に失敗しました。", "Could not read tab 3."));
        // A full disk is told apart from other failures in either language,
        // and the note it kept is named.
        const QString full = FileMessages::diskFull(QStringLiteral("/n/Memo/a.txt"));
        QCOMPARE(full,
                 text("ディスクがいっぱいのため、ファイル /n/Memo/a.txt を保存できません",
                      "The disk is full: cannot save the file /n/Memo/a.txt"));
        QVERIFY(FileMessages::isDiskFull(full));
        QVERIFY(FileMessages::isDiskFull(FileMessages::quotaFull(QStringLiteral("/n/Memo/b.txt"))));
        QVERIFY(!FileMessages::isDiskFull(FileMessages::cannotCreate(QStringLiteral("/n/Memo/a.txt"))));
        QCOMPARE(FileMessages::autosaveReport({full}),
                 full + QLatin1Char('\n') + FileMessages::keptUntilRoom());
        QCOMPARE(FileMessages::causes({full, FileMessages::diskFull(QStringLiteral("/n/Memo/c.txt"))}).size(),
                 1);

        // A failure the user meets through the notebook.
        m_errors.clear();
        const auto form = program();
        try {
            form->session.notebook().rename(0, "a/b");
            QFAIL("a name with a slash is refused");
        } catch (const Failure &failure) {
            QCOMPARE(failure.message(),
                     text("この名前はタブの名前に使えません。「/」を含まない、短めの名前にしてください",
                          "This name cannot be a tab name. Choose a shorter name without \"/\""));
        }
    }

    // Qt's own texts (standard buttons, edit menus) follow the same language.
    void qtTexts()
    {
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Retry"), text("再試行", "Retry"));
    }
};

int main(int argc, char *argv[])
{
    Application app(argc, argv);
    app.loadTranslations();
    LanguageTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_language.moc"
