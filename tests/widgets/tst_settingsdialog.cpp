// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/ErrorHandler.h"
#include "platform/VirtualKeys.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// A record like the one the main window holds, with its files in a temporary
// folder, and the dialog opened on it.
class DialogFixture
{
public:
    // The executable path sits in the temporary folder, so every file the record uses is made
    // there.
    DialogFixture() : settings(&mainWindow, dir.path() + QStringLiteral("/quillet")) { }

    SettingsDialog &open()
    {
        // The dialog is shown without exec, so each test drives it directly; calling open again
        // replaces the earlier dialog.
        dialog = std::make_unique<SettingsDialog>(settings, &mainWindow);
        dialog->show();
        return *dialog;
    }

    // dir and mainWindow are declared before settings, so both exist when the constructor passes
    // them to it.
    QTemporaryDir dir;
    QWidget mainWindow;
    Settings settings;
    // Declared last so it is destroyed first, before the record and the main window it was given.
    std::unique_ptr<SettingsDialog> dialog;
};

// The four values the dialog's OK writes back, compared as one through the defaulted ==.
struct Saved
{
    bool used;
    int modifiers;
    quint32 vk;
    bool tray;
    bool operator==(const Saved &) const = default;
};

static Saved saved(const Settings &settings)
{
    return {settings.hotKeyUsed, settings.hotKeyModifiers, settings.hotKeyVk, settings.startInTray};
}

class TestSettingsDialog : public QObject
{
    Q_OBJECT

private:
    // Error reports caught by the sink during the current test.
    QStringList m_reports;

private Q_SLOTS:
    void init()
    {
        m_reports.clear();
        // Each test routes reports into m_reports instead of a message box, and cleanup restores
        // the empty sink.
        ErrorHandler::setSink([this](const QString &, const QString &message) { m_reports.append(message); });
    }
    void cleanup() { ErrorHandler::setSink({}); }

    // The dialog offers the offered keys in their order (their names and
    // codes are checked at the key table, tst_virtualkeys).
    void keyTable()
    {
        // The dialog's key table has to match the offered keys one for one, in the same order.
        const QList<KeyName> &keys = SettingsDialog::keyTable();
        const QList<VirtualKeys::OfferedKey> &offered = VirtualKeys::offeredKeys();
        QCOMPARE(keys.size(), offered.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(keys.at(i).name, offered.at(i).name);
            QCOMPARE(keys.at(i).code, offered.at(i).vk);
        }

        // The list shows the table as it is.
        DialogFixture f;
        SettingsDialog &dialog = f.open();
        // Each combo item carries its key code as item data, read back as an unsigned number.
        QCOMPARE(dialog.keyList()->count(), keys.size());
        for (int i = 0; i < keys.size(); ++i) {
            QCOMPARE(dialog.keyList()->itemText(i), keys.at(i).name);
            QCOMPARE(dialog.keyList()->itemData(i).toUInt(), keys.at(i).code);
        }
    }

    void layout()
    {
        DialogFixture f;
        // Stored dialog values far from where the dialog opens, to show that opening ignores them
        // and OK keeps them.
        f.settings.dialogLeft = 700;
        f.settings.dialogTop = 500;
        f.settings.dialogWidth = 40;
        f.settings.dialogHeight = 30;
        SettingsDialog &dialog = f.open();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));

        QCOMPARE(dialog.windowTitle(), QStringLiteral("設定"));
        QCOMPARE(dialog.objectName(), QStringLiteral("Config"));
        QCOMPARE(dialog.pos(), QPoint(190, 107));
        QCOMPARE(dialog.size(), QSize(316, 276));
        // The minimum and maximum both equal the size, so the dialog cannot be resized.
        QCOMPARE(dialog.minimumSize(), QSize(316, 276));
        QCOMPARE(dialog.maximumSize(), QSize(316, 276));
        const Qt::WindowFlags flags = dialog.windowFlags();
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        // Neither button is a default button, which is why Enter presses only a button that has
        // the focus (see dialogKeys).
        QVERIFY(!dialog.okButton()->autoDefault() && !dialog.okButton()->isDefault());
        QVERIFY(!dialog.cancelButton()->autoDefault() && !dialog.cancelButton()->isDefault());
        QVERIFY(dialog.keyList()->isEditable());
        QCOMPARE(dialog.keyList()->insertPolicy(), QComboBox::NoInsert);
        QCOMPARE(dialog.keyList()->maxVisibleItems(), 8);

        // Name, parent, geometry and caption of every control.
        const QList<std::tuple<QWidget *, QWidget *, QRect, QString>> controls = {
            {dialog.hotKeyGroup(), &dialog, {12, 4, 281, 189}, "ホットキー"},
            {dialog.hotKeyEnabledBox(), dialog.hotKeyGroup(), {8, 20, 97, 17}, "有効にする"},
            {dialog.modifierGroup(), dialog.hotKeyGroup(), {8, 52, 129, 121}, "修飾キー"},
            {dialog.winBox(), dialog.modifierGroup(), {12, 20, 49, 17}, "Win"},
            {dialog.altBox(), dialog.modifierGroup(), {12, 40, 49, 17}, "Alt"},
            {dialog.ctrlBox(), dialog.modifierGroup(), {12, 60, 49, 17}, "Ctrl"},
            {dialog.shiftBox(), dialog.modifierGroup(), {12, 80, 49, 17}, "Shift"},
            {dialog.keyGroup(), dialog.hotKeyGroup(), {160, 52, 101, 121}, ""},
            {dialog.keyList(), dialog.keyGroup(), {8, 28, 89, 20}, ""},
            {dialog.keyCodeEdit(), dialog.keyGroup(), {8, 68, 85, 20}, ""},
            {dialog.okButton(), &dialog, {36, 236, 75, 25}, "OK"},
            {dialog.cancelButton(), &dialog, {168, 240, 75, 25}, "キャンセル"},
            {dialog.startInTrayBox(), &dialog, {24, 204, 205, 17}, "起動時、タスクトレイに格納する"},
        };
        // The names are in the same order as controls, matched by index below.
        const QStringList names
            = {"GroupBox1", "CheckHotKeyEnabled", "GroupBox2",          "CheckWin",    "CheckAlt",
               "CheckCtrl", "CheckShift",         "GroupBox3",          "ComboHotKey", "EditHotKey",
               "ButtonOK",  "ButtonCancel",       "CheckBoxRunTasktray"};
        for (qsizetype i = 0; i < controls.size(); ++i) {
            const auto &[widget, parent, geometry, caption] = controls.at(i);
            QCOMPARE(widget->objectName(), names.at(i));
            QCOMPARE(widget->parentWidget(), parent);
            QCOMPARE(widget->geometry(), geometry);
            // Only group boxes and buttons have their captions checked; the empty captions of the
            // combo and the line edit are never compared.
            if (auto *box = qobject_cast<QGroupBox *>(widget))
                QCOMPARE(box->title(), caption);
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                QCOMPARE(button->text(), caption);
        }

        // Keyboard focus order.
        QStringList order;
        // Goes round the focus chain until it is back at the first box, and records only the
        // widgets that Tab can reach.
        QWidget *w = dialog.hotKeyEnabledBox();
        do {
            if (w->focusPolicy() & Qt::TabFocus && w->isVisibleTo(&dialog) && !w->focusProxy())
                order.append(w->objectName());
            w = w->nextInFocusChain();
        } while (w != dialog.hotKeyEnabledBox());
        QCOMPARE(
            order,
            QStringList({"CheckHotKeyEnabled", "CheckWin", "CheckAlt", "CheckCtrl", "CheckShift",
                         "ComboHotKey", "EditHotKey", "ButtonOK", "ButtonCancel", "CheckBoxRunTasktray"}));

        // OK writes only the hot key and start-up values.
        dialog.okButton()->click();
        // After OK the stored dialog rectangle still holds the values set above.
        QCOMPARE(f.settings.dialogLeft, 700);
        QCOMPARE(f.settings.dialogTop, 500);
        QCOMPARE(f.settings.dialogWidth, 40);
        QCOMPARE(f.settings.dialogHeight, 30);
    }

    void openingKey_data()
    {
        // index -1 means no item is selected, and the combo text is then empty; field is the key
        // code edit, which shows the code in decimal even when no item has it.
        QTest::addColumn<quint32>("vk");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("comboText");
        QTest::addColumn<QString>("field");
        const auto row = [](const char *name, quint32 vk, int index, const char *comboText,
                            const char *field) {
            QTest::newRow(name) << vk << index << QString::fromUtf8(comboText) << QString::fromUtf8(field);
        };
        row("T", 84, 19, "T", "84");
        row("U", 85, 20, "U", "85");
        row("Z", 90, 25, "Z", "90");
        row("up arrow", 38, 62, "↑", "38");
        row("no key", 0, -1, "", "0");
        row("code of no item", 186, -1, "", "186");
        // 0xFFFFFFFF is shown unsigned, as 4294967295.
        row("all bits", 0xFFFFFFFF, -1, "", "4294967295");
    }
    void openingKey()
    {
        QFETCH(quint32, vk);
        QFETCH(int, index);
        QFETCH(QString, comboText);
        QFETCH(QString, field);
        DialogFixture f;
        f.settings.hotKeyVk = vk;
        SettingsDialog &dialog = f.open();
        QCOMPARE(dialog.keyList()->currentIndex(), index);
        QCOMPARE(dialog.keyList()->currentText(), comboText);
        QCOMPARE(dialog.keyCodeEdit()->text(), field);
    }

    void openingTicks_data()
    {
        // From these rows, the modifier bits are 1 Alt, 2 Ctrl, 4 Shift and 8 Win; OK keeps only
        // the bits that have a box, so 18 (16 + 2) is stored as 2.
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("used");
        QTest::addColumn<bool>("tray");
        QTest::addColumn<QList<bool>>("ticks"); // Win, Alt, Ctrl, Shift
        QTest::addColumn<int>("storedOnOK");
        QTest::newRow("alt+ctrl") << 3 << true << false << QList<bool> {false, true, true, false} << 3;
        QTest::newRow("all four") << 15 << false << true << QList<bool> {true, true, true, true} << 15;
        QTest::newRow("win") << 8 << true << true << QList<bool> {true, false, false, false} << 8;
        QTest::newRow("shift") << 4 << false << false << QList<bool> {false, false, false, true} << 4;
        QTest::newRow("unknown bit") << 16 << false << false << QList<bool> {false, false, false, false} << 0;
        QTest::newRow("unknown bit with ctrl")
            << 18 << false << false << QList<bool> {false, false, true, false} << 2;
    }
    void openingTicks()
    {
        QFETCH(int, modifiers);
        QFETCH(bool, used);
        QFETCH(bool, tray);
        QFETCH(QList<bool>, ticks);
        QFETCH(int, storedOnOK);
        DialogFixture f;
        f.settings.hotKeyModifiers = modifiers;
        f.settings.hotKeyUsed = used;
        f.settings.startInTray = tray;
        // A listed key code, so OK takes the accepted path.
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        QCOMPARE(dialog.hotKeyEnabledBox()->isChecked(), used);
        QCOMPARE(dialog.startInTrayBox()->isChecked(), tray);
        QCOMPARE(QList<bool>({dialog.winBox()->isChecked(), dialog.altBox()->isChecked(),
                              dialog.ctrlBox()->isChecked(), dialog.shiftBox()->isChecked()}),
                 ticks);

        dialog.okButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        // Only the modifiers may change on OK; the other values come back as they were set.
        QCOMPARE(saved(f.settings), (Saved {used, storedOnOK, 84, tray}));
    }

    // Keys typed into the list's text field, from an empty field; '\b' is Backspace.
    void typeAhead_data()
    {
        QTest::addColumn<QString>("keys");
        // Columns: the item selected, the combo's text, the completion left highlighted, and the
        // key code field.
        QTest::addColumn<QString>("selected"); // empty: no item selected
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("highlighted");
        QTest::addColumn<QString>("field");
        const auto row = [](const char *keys, const char *selected, const char *text, const char *highlighted,
                            const char *field) {
            const QString typed = QString::fromUtf8(keys);
            // The row name writes each Backspace as <BS>, so it can be printed.
            QTest::newRow(qPrintable(QString(typed).replace(QLatin1Char('\b'), QLatin1String("<BS>"))))
                << typed << QString::fromUtf8(selected) << QString::fromUtf8(text)
                << QString::fromUtf8(highlighted) << QString::fromUtf8(field);
        };
        row("N", "N", "N", "", "78");
        // The typed part keeps the case it was typed in, and the rest of the first matching item
        // is filled in and highlighted.
        row("NU", "Num 0", "NUm 0", "m 0", "96");
        row("PA", "PageUp", "PAgeUp", "geUp", "33");
        row("F1", "F1", "F1", "", "112");
        row("f1", "F1", "f1", "", "112");
        row("pr", "Print", "print", "int", "42");
        row("print s", "Print Screen", "print screen", "creen", "44");
        row("*", "", "*", "", "0"); // matching nothing
        // "z" selects Z (90), and "zz" matches nothing: the selection clears, but the field keeps
        // the last matched code.
        row("zz", "", "zz", "", "90"); // a match, then nothing
        // The first Backspace removes only the highlighted completion and does not complete again,
        // so the field keeps 96.
        row("NU\b", "", "NU", "", "96"); // Backspace removes the completed part
        row("NU\bM", "Num 0", "NUM 0", " 0", "96");
        row("NU\b\b", "", "N", "", "96");
        // With an empty field, Backspace leaves the field at the fixture's code 0.
        row("\b", "", "", "", "0");
    }
    void typeAhead()
    {
        QFETCH(QString, keys);
        QFETCH(QString, selected);
        QFETCH(QString, text);
        QFETCH(QString, highlighted);
        QFETCH(QString, field);
        DialogFixture f;
        SettingsDialog &dialog = f.open();
        dialog.activateWindow();
        // The dialog must be active before the keys are sent, or they would not reach the focus
        // widget.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        QComboBox *combo = dialog.keyList();
        combo->setFocus();
        // Keys go where the application sends them.
        QTest::keyClicks(QApplication::focusWidget(), keys);

        QCOMPARE(combo->currentIndex(), selected.isEmpty() ? -1 : combo->findText(selected));
        QCOMPARE(combo->lineEdit()->text(), text);
        QCOMPARE(combo->lineEdit()->selectedText(), highlighted);
        QCOMPARE(dialog.keyCodeEdit()->text(), field);
        // Typing that matches nothing reports no error.
        QVERIFY(m_reports.isEmpty());
    }

    void backspaceClearsSelectionWithNothingToRemove()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        QComboBox *combo = dialog.keyList();
        // With the cursor at the start, Backspace has no character to remove, yet it still clears
        // the selection while the text and the code stay.
        combo->lineEdit()->setCursorPosition(0);
        QTest::keyClick(combo, Qt::Key_Backspace);
        QCOMPARE(combo->currentIndex(), -1);
        QCOMPARE(combo->lineEdit()->text(), QStringLiteral("T"));
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("84"));
        QVERIFY(m_reports.isEmpty());
    }

    void choosingItemSetsField()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        QComboBox *combo = dialog.keyList();
        // Down moves from T (84) to the next item, U (85), and the field follows.
        QTest::keyClick(combo, Qt::Key_Down);
        QCOMPARE(combo->currentText(), QStringLiteral("U"));
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("85"));

        // Selecting an item from code also updates the field, and OK stores that code.
        combo->setCurrentIndex(combo->findText(QStringLiteral("左クリック")));
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("1"));
        dialog.okButton()->click();
        QCOMPARE(f.settings.hotKeyVk, quint32(1));
    }

    void changeWithoutSelectionKeepsField()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        // No item is selected, so the slot called next has nothing to copy, and the field keeps 84
        // without an error.
        dialog.keyList()->setCurrentIndex(-1);
        dialog.onKeyListChanged();
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("84"));
        QVERIFY(m_reports.isEmpty());
        QVERIFY(dialog.isVisible());
    }

    void keyCodeFilter_data()
    {
        // The field starts as "12" (vk 12), with the cursor at the end before the keys are typed.
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        const auto row = [](const char *name, const char *keys, const char *text) {
            QTest::newRow(name) << QString::fromUtf8(keys) << QString::fromUtf8(text);
        };
        // Only typed digits are accepted: letters, hex digits, "$", "-", blanks and "." are all
        // refused, even though keyCodeFromText accepts some of them.
        row("digits", "0789", "120789");
        row("letter", "a", "12");
        row("hex letter", "F", "12");
        row("minus", "-", "12");
        row("blank", " ", "12");
        row("full stop", ".", "12");
        row("dollar", "$", "12");
        row("backspace", "\b", "1");
        row("mixed", "3x.4", "1234");
    }
    void keyCodeFilter()
    {
        QFETCH(QString, keys);
        QFETCH(QString, text);
        DialogFixture f;
        f.settings.hotKeyVk = 12;
        SettingsDialog &dialog = f.open();
        dialog.keyCodeEdit()->setFocus();
        dialog.keyCodeEdit()->end(false);
        QTest::keyClicks(dialog.keyCodeEdit(), keys);
        QCOMPARE(dialog.keyCodeEdit()->text(), text);

        // Editing keys that type no character still work.
        QTest::keyClick(dialog.keyCodeEdit(), Qt::Key_Home);
        QTest::keyClick(dialog.keyCodeEdit(), Qt::Key_Delete);
        QCOMPARE(dialog.keyCodeEdit()->text(), text.mid(1));
    }

    void keyCodeFromText_data()
    {
        // When valid is false, code is unused.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<quint32>("code");
        QTest::newRow("zero") << "0" << true << quint32(0);
        QTest::newRow("decimal") << "84" << true << quint32(84);
        QTest::newRow("leading zeros") << "00012" << true << quint32(12);
        QTest::newRow("largest") << "4294967295" << true << quint32(0xFFFFFFFF);
        // 4294967296 is 2^32, one above the largest 32-bit value.
        QTest::newRow("above 32 bits") << "4294967296" << false << quint32(0);
        QTest::newRow("far above") << "99999999999999999999999" << false << quint32(0);
        QTest::newRow("leading blanks") << "  12" << true << quint32(12);
        QTest::newRow("trailing blank") << "12 " << false << quint32(0);
        // A leading plus sign is accepted; a minus sign is not.
        QTest::newRow("plus") << "+5" << true << quint32(5);
        QTest::newRow("minus") << "-1" << false << quint32(0);
        QTest::newRow("empty") << "" << false << quint32(0);
        QTest::newRow("blanks only") << "  " << false << quint32(0);
        QTest::newRow("full stop") << "1.5" << false << quint32(0);
        // "$", "x", "X", "0x" and "0X" each mark hex digits, in either case.
        QTest::newRow("dollar") << "$FF" << true << quint32(255);
        QTest::newRow("x") << "x1F" << true << quint32(31);
        QTest::newRow("X") << "X1f" << true << quint32(31);
        QTest::newRow("0x") << "0x10" << true << quint32(16);
        QTest::newRow("0X largest") << "0XFFFFFFFF" << true << quint32(0xFFFFFFFF);
        QTest::newRow("hex above 32 bits") << "$100000000" << false << quint32(0);
        // Ten hex digits are accepted because the value fits; leading zeros do not count against
        // the 32-bit limit.
        QTest::newRow("hex leading zeros") << "$000000000A" << true << quint32(10);
        QTest::newRow("prefix only") << "$" << false << quint32(0);
        QTest::newRow("0x only") << "0x" << false << quint32(0);
        QTest::newRow("hex digit in decimal") << "1A" << false << quint32(0);
        // Only ASCII digits count.
        QTest::newRow("other script digits") << "١٢" << false << quint32(0);
        QTest::newRow("full width digits") << "１２" << false << quint32(0);
    }
    void keyCodeFromText()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(quint32, code);
        // An empty optional means the text is no valid key code.
        const std::optional<quint32> result = SettingsDialog::keyCodeFromText(text);
        QCOMPARE(result.has_value(), valid);
        if (valid)
            QCOMPARE(*result, code);
    }

    void okStoresEverything()
    {
        DialogFixture f;
        f.settings.hotKeyUsed = true;
        f.settings.hotKeyModifiers = 3;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        dialog.hotKeyEnabledBox()->setChecked(false);
        // Win and Shift alone give 8 + 4 = 12, and "$7B" is hex for 123.
        dialog.altBox()->setChecked(false);
        dialog.ctrlBox()->setChecked(false);
        dialog.winBox()->setChecked(true);
        dialog.shiftBox()->setChecked(true);
        dialog.startInTrayBox()->setChecked(true);
        dialog.keyCodeEdit()->setText(QStringLiteral("$7B"));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(saved(f.settings), (Saved {false, 12, 123, true}));
    }

    void okStoresLargestCode()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 0xFFFFFFFF;
        SettingsDialog &dialog = f.open();
        // The largest code goes through a round trip from the record to the field and back without
        // a report.
        dialog.okButton()->click();
        QVERIFY(m_reports.isEmpty());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(f.settings.hotKeyVk, quint32(0xFFFFFFFF));
    }

    void okWithInvalidCode_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("full stop") << "1.5";
        QTest::newRow("above 32 bits") << "4294967296";
        QTest::newRow("letters") << "abc";
    }
    void okWithInvalidCode()
    {
        QFETCH(QString, text);
        DialogFixture f;
        f.settings.hotKeyUsed = true;
        f.settings.hotKeyModifiers = 3;
        f.settings.hotKeyVk = 84;
        f.settings.startInTray = false;
        const Saved before = saved(f.settings);
        SettingsDialog &dialog = f.open();
        dialog.hotKeyEnabledBox()->setChecked(false);
        dialog.winBox()->setChecked(true);
        dialog.startInTrayBox()->setChecked(true);
        dialog.keyCodeEdit()->setText(text);
        dialog.okButton()->click();

        // A refused code reports the text in this message and keeps the dialog open, and none of
        // the four values is stored, not only the code.
        QCOMPARE(m_reports, QStringList(QStringLiteral("'%1' is not a valid integer value.").arg(text)));
        QVERIFY(dialog.isVisible());
        QCOMPARE(saved(f.settings), before);

        // Mended, OK goes through.
        dialog.keyCodeEdit()->setText(QStringLiteral("85"));
        dialog.okButton()->click();
        QVERIFY(!dialog.isVisible());
        // Alt and Ctrl from the stored 3 plus the Win tick give 3 + 8 = 11.
        QCOMPARE(saved(f.settings), (Saved {false, 11, 85, true}));
    }

    void closingWithoutOK_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel") << "cancel";
        QTest::newRow("close box") << "close";
    }
    void closingWithoutOK()
    {
        QFETCH(QString, how);
        DialogFixture f;
        f.settings.hotKeyUsed = true;
        f.settings.hotKeyModifiers = 5;
        f.settings.hotKeyVk = 84;
        f.settings.startInTray = true;
        const Saved before = saved(f.settings);
        SettingsDialog &dialog = f.open();
        dialog.hotKeyEnabledBox()->setChecked(false);
        dialog.winBox()->setChecked(true);
        dialog.altBox()->setChecked(false);
        dialog.ctrlBox()->setChecked(true);
        dialog.shiftBox()->setChecked(false);
        dialog.startInTrayBox()->setChecked(false);
        // Selecting all first makes the typed "Home" replace the current text, so the list picks
        // the item named Home and the field shows 36.
        dialog.keyList()->lineEdit()->selectAll();
        QTest::keyClicks(dialog.keyList(), QStringLiteral("Home"));
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("36"));

        if (how == QLatin1String("cancel"))
            QTest::mouseClick(dialog.cancelButton(), Qt::LeftButton);
        else
            QVERIFY(dialog.close());
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        // Both Cancel and the close box reject, and the edits above never reach the record.
        QCOMPARE(saved(f.settings), before);
    }

    void dialogKeys()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));

        // Esc presses nothing, wherever the focus is.
        for (QWidget *w :
             {static_cast<QWidget *>(dialog.hotKeyEnabledBox()), static_cast<QWidget *>(dialog.keyList()),
              static_cast<QWidget *>(dialog.keyCodeEdit()), static_cast<QWidget *>(dialog.cancelButton())}) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Escape);
            QVERIFY2(dialog.isVisible(), qPrintable(w->objectName()));
        }
        // Enter presses no button unless it has the focus.
        for (QWidget *w : {static_cast<QWidget *>(dialog.winBox()), static_cast<QWidget *>(dialog.keyList()),
                           static_cast<QWidget *>(dialog.keyCodeEdit())}) {
            w->setFocus();
            QTest::keyClick(w, Qt::Key_Return);
            QVERIFY2(dialog.isVisible(), qPrintable(w->objectName()));
        }
        // Return in the key code field did not change it.
        QCOMPARE(dialog.keyCodeEdit()->text(), QStringLiteral("84"));

        // Tab leaves the key code field, which filters only typed characters.
        dialog.keyCodeEdit()->setFocus();
        // The field's filter leaves Tab and Backtab alone, so focus moves to OK and back along the
        // order checked in layout.
        QTest::keyClick(dialog.keyCodeEdit(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog.okButton());
        QTest::keyClick(dialog.okButton(), Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dialog.keyCodeEdit());

        dialog.okButton()->setFocus();
        QTest::keyClick(dialog.okButton(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }

    void enterOnCancel()
    {
        DialogFixture f;
        f.settings.hotKeyVk = 84;
        SettingsDialog &dialog = f.open();
        dialog.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        // A tick that Cancel must discard.
        dialog.winBox()->setChecked(true);
        dialog.cancelButton()->setFocus();
        // Keypad Enter on the focused Cancel button rejects, so hotKeyModifiers stays at 0.
        QTest::keyClick(dialog.cancelButton(), Qt::Key_Enter, Qt::KeypadModifier);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QCOMPARE(f.settings.hotKeyModifiers, 0);
    }
};

QTEST_MAIN(TestSettingsDialog)
#include "tst_settingsdialog.moc"
