// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/VirtualKeys.h"

#include <QSet>
#include <QTest>
#include <X11/keysym.h>
#include <xcb/xproto.h>

using VirtualKeys::Target;

// Qt Test runs each private slot as a test; a slot ending in _data fills a table of named rows,
// and the slot of the same name without it runs once per row, reading the columns with QFETCH.
class TestVirtualKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyOfferedKeyMaps();
    void offeredKeyNames();
    void mapping_data();
    void mapping();
    void modifiers_data();
    void modifiers();
};

// Every code the key list of the settings dialog offers grabs something.
void TestVirtualKeys::everyOfferedKeyMaps()
{
    QVector<quint32> codes;
    for (const VirtualKeys::OfferedKey &key : VirtualKeys::offeredKeys())
        codes << key.vk;
    // The dialog offers exactly 103 keys, so adding or removing one must change this count and the
    // position table in offeredKeyNames.
    QCOMPARE(codes.size(), 103);

    for (quint32 vk : codes) {
        const Target target = VirtualKeys::fromVirtualKey(vk);
        // The failure message carries the offending virtual key code, so a failing row names its
        // key.
        QVERIFY2(target.isValid(), qPrintable(QString::number(vk)));
        // Being valid is not enough: the target must also carry a nonzero keysym or button number
        // to be grabbed.
        QVERIFY(target.code != 0);
    }
}

// The settings dialog's list: one name and one code per key, in the order
// of the keyboard's rows.
void TestVirtualKeys::offeredKeyNames()
{
    const QList<VirtualKeys::OfferedKey> &keys = VirtualKeys::offeredKeys();
    QSet<QString> names;
    QSet<quint32> codes;
    for (const VirtualKeys::OfferedKey &key : keys) {
        names.insert(key.name);
        codes.insert(key.vk);
    }
    // The sets drop duplicates, so equal sizes mean no two offered keys share a name or a code.
    QCOMPARE(names.size(), keys.size());
    QCOMPARE(codes.size(), keys.size());

    // Position (1-based) -> name and code, at every row's edges and where the
    // codes leave ascending order.
    const QList<std::tuple<int, QString, quint32>> expected = {
        {1, "A", 65},
        {26, "Z", 90},
        {27, "0", 48},
        {36, "9", 57},
        {37, "F1", 112},
        {46, "F10", 121},
        {60, "F24", 135},
        {61, "←", 37},
        {62, "→", 39},
        {63, "↑", 38},
        {64, "↓", 40},
        {65, "左クリック", 1},
        {66, "右クリック", 2},
        {67, "中クリック", 4},
        {68, "BackSpace", 8},
        {69, "Tab", 9},
        {70, "Clear", 12},
        {71, "Enter", 13},
        {72, "CapsLock", 20},
        {73, "Esc", 27},
        {74, "Space", 32},
        {75, "PageUp", 33},
        {76, "PageDown", 34},
        {77, "Home", 36},
        {78, "End", 35},
        {79, "Execute", 43},
        {80, "Select", 41},
        {81, "Print", 42},
        {82, "Print Screen", 44},
        {83, "Insert", 45},
        {84, "Delete", 46},
        {85, "Help", 47},
        {86, "Num 0", 96},
        {95, "Num 9", 105},
        {96, "Num *", 106},
        {97, "Num +", 107},
        {98, "Num Separator", 108},
        {99, "Num -", 109},
        {100, "Num .", 110},
        {101, "Num /", 111},
        {102, "NumLock", 144},
        {103, "ScrollLock", 145},
    };
    // Positions are 1-based as a person counts the dialog's list; at() is 0-based, hence the minus
    // one.
    for (const auto &[position, name, code] : expected) {
        QCOMPARE(keys.at(position - 1).name, name);
        QCOMPARE(keys.at(position - 1).vk, code);
    }
    // Positions 1 to 26 hold the letters in order, each with its ASCII code: index 0 gives 'A' =
    // 65, index 25 gives 'Z' = 90.
    for (int i = 0; i < 26; ++i)
        QCOMPARE(keys.at(i).vk, quint32('A' + i));
    // F keys fill indices 36 to 59: i = 9 reads index 45, position 46, which must be "F10", as in
    // the table.
    for (int i = 0; i < 24; ++i)
        QCOMPARE(keys.at(36 + i).name, QStringLiteral("F%1").arg(i + 1));
}

void TestVirtualKeys::mapping_data()
{
    QTest::addColumn<quint32>("vk");
    QTest::addColumn<Target>("expected");

    // Builds the expected target of a keyboard key from its X keysym.
    const auto key = [](quint32 keysym) {
        return Target {Target::Key, keysym};
    };
    // Builds the expected target of a mouse click from its X button number.
    const auto button = [](quint32 number) {
        return Target {Target::MouseButton, number};
    };

    // Letter keys grab the lowercase keysym, not XK_A.
    QTest::newRow("A") << 65u << key(XK_a);
    QTest::newRow("T") << 84u << key(XK_t);
    QTest::newRow("Z") << 90u << key(XK_z);
    QTest::newRow("0") << 48u << key(XK_0);
    QTest::newRow("9") << 57u << key(XK_9);
    QTest::newRow("F1") << 112u << key(XK_F1);
    QTest::newRow("F13") << 124u << key(XK_F13);
    QTest::newRow("F24") << 135u << key(XK_F24);
    QTest::newRow("left") << 37u << key(XK_Left);
    QTest::newRow("up") << 38u << key(XK_Up);
    QTest::newRow("right") << 39u << key(XK_Right);
    QTest::newRow("down") << 40u << key(XK_Down);
    QTest::newRow("Enter") << 13u << key(XK_Return);
    QTest::newRow("PageUp") << 33u << key(XK_Prior);
    QTest::newRow("PageDown") << 34u << key(XK_Next);
    QTest::newRow("End") << 35u << key(XK_End);
    QTest::newRow("Home") << 36u << key(XK_Home);
    QTest::newRow("Print") << 42u << key(XK_Print);
    // Print and Print Screen are two codes that grab the same X key.
    QTest::newRow("Print Screen") << 44u << key(XK_Print);
    QTest::newRow("Delete") << 46u << key(XK_Delete);
    for (quint32 n = 0; n <= 9; ++n)
        QTest::addRow("Num %u", n) << 96u + n << key(XK_KP_0 + n);
    QTest::newRow("Num *") << 106u << key(XK_KP_Multiply);
    QTest::newRow("Num +") << 107u << key(XK_KP_Add);
    QTest::newRow("Num Separator") << 108u << key(XK_KP_Separator);
    QTest::newRow("Num -") << 109u << key(XK_KP_Subtract);
    QTest::newRow("Num .") << 110u << key(XK_KP_Decimal);
    QTest::newRow("Num /") << 111u << key(XK_KP_Divide);
    QTest::newRow("NumLock") << 144u << key(XK_Num_Lock);
    QTest::newRow("ScrollLock") << 145u << key(XK_Scroll_Lock);
    // X numbers the buttons 1 left, 2 middle, 3 right, so right click, code 2, becomes button 3
    // and middle click, code 4, becomes button 2.
    QTest::newRow("left click") << 1u << button(1);
    QTest::newRow("right click") << 2u << button(3);
    QTest::newRow("middle click") << 4u << button(2);

    // A default Target means nothing to grab; these rows check codes without a key, including
    // values that must not wrap modulo 256 (0x170 is F1's 112 plus 256).
    QTest::newRow("none: 0") << 0u << Target {};
    QTest::newRow("none: 3 (cancel)") << 3u << Target {};
    QTest::newRow("none: 186") << 186u << Target {};
    QTest::newRow("none: 255") << 255u << Target {};
    QTest::newRow("none: 0x170 (F1 + 256)") << 0x170u << Target {};
    QTest::newRow("none: 0xFFFFFFFF") << 0xFFFFFFFFu << Target {};
}

void TestVirtualKeys::mapping()
{
    QFETCH(quint32, vk);
    QFETCH(Target, expected);
    const Target actual = VirtualKeys::fromVirtualKey(vk);
    // The fields are compared one by one, so a failure names the field that differs.
    QCOMPARE(actual.kind, expected.kind);
    QCOMPARE(actual.code, expected.code);
}

void TestVirtualKeys::modifiers_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected");

    QTest::newRow("none") << 0 << 0;
    // Bit 1 is Alt (Mod1), 2 Control, 4 Shift and 8 Win (Mod4); any other bit contributes nothing.
    QTest::newRow("Alt") << 1 << int(XCB_MOD_MASK_1);
    QTest::newRow("Control") << 2 << int(XCB_MOD_MASK_CONTROL);
    QTest::newRow("Shift") << 4 << int(XCB_MOD_MASK_SHIFT);
    QTest::newRow("Win") << 8 << int(XCB_MOD_MASK_4);
    QTest::newRow("Ctrl+Alt") << 3 << int(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
    QTest::newRow("all four") << 15
                              << int(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                     | XCB_MOD_MASK_4);
    QTest::newRow("other bits only") << 16 << 0;
    // 0x4000 combined with Control's bit 2 yields Control alone: the extra bit never reaches the X
    // mask.
    QTest::newRow("no-repeat bit dropped") << (0x4000 | 2) << int(XCB_MOD_MASK_CONTROL);
    // -1 sets every bit, yet only the four modifier masks come out.
    QTest::newRow("all bits") << -1
                              << int(XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1
                                     | XCB_MOD_MASK_4);
}

void TestVirtualKeys::modifiers()
{
    QFETCH(int, modifiers);
    QFETCH(int, expected);
    // The result is cast to int to match the int column it is compared with.
    QCOMPARE(int(VirtualKeys::x11Modifiers(modifiers)), expected);
}

QTEST_GUILESS_MAIN(TestVirtualKeys)
#include "tst_virtualkeys.moc"
