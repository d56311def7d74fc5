// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/VirtualKeys.h"

#include <QTest>

// The settings' hot key written as a trigger of the desktop portal's global shortcuts.
class TestPortalTrigger : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyKeyHasAName();
    void trigger_data();
    void trigger();
};

// Every keyboard key the program maps has a keysym name, and no two keys share one (a binding
// would otherwise reach the wrong key).
void TestPortalTrigger::everyKeyHasAName()
{
    QHash<QString, quint32> seen;
    for (quint32 vk = 0; vk < 256; ++vk) {
        const VirtualKeys::Target target = VirtualKeys::fromVirtualKey(vk);
        if (target.kind != VirtualKeys::Target::Key)
            continue;
        const QString name = VirtualKeys::keysymName(target.code);
        QVERIFY2(!name.isEmpty(), qPrintable(QString::number(vk)));
        // Print and Print Screen are one key.
        if (seen.contains(name) && name != QLatin1String("Print"))
            QFAIL(
                qPrintable(QStringLiteral("%1 and %2 both give %3").arg(seen.value(name)).arg(vk).arg(name)));
        seen.insert(name, vk);
    }
}

void TestPortalTrigger::trigger_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<quint32>("vk");
    QTest::addColumn<QString>("expected");

    // The keys: letters lower-case as xkbcommon names them, the rest by their keysym names.
    QTest::newRow("Q") << 0 << 81u << "q";
    QTest::newRow("A") << 0 << 65u << "a";
    QTest::newRow("Z") << 0 << 90u << "z";
    QTest::newRow("0") << 0 << 48u << "0";
    QTest::newRow("9") << 0 << 57u << "9";
    QTest::newRow("F1") << 0 << 112u << "F1";
    QTest::newRow("F12") << 0 << 123u << "F12";
    QTest::newRow("F24") << 0 << 135u << "F24";
    QTest::newRow("Num 0") << 0 << 96u << "KP_0";
    QTest::newRow("Num 9") << 0 << 105u << "KP_9";
    QTest::newRow("Num +") << 0 << 107u << "KP_Add";
    QTest::newRow("Num /") << 0 << 111u << "KP_Divide";
    QTest::newRow("Space") << 0 << 32u << "space";
    QTest::newRow("Enter") << 0 << 13u << "Return";
    QTest::newRow("PageUp") << 0 << 33u << "Prior";
    QTest::newRow("PageDown") << 0 << 34u << "Next";
    QTest::newRow("Print Screen") << 0 << 44u << "Print";
    QTest::newRow("Left") << 0 << 37u << "Left";
    QTest::newRow("ScrollLock") << 0 << 145u << "Scroll_Lock";

    // The modifiers, always in the order CTRL, ALT, SHIFT, LOGO.
    QTest::newRow("Ctrl+Alt+Q") << 3 << 81u << "CTRL+ALT+q";
    QTest::newRow("Alt") << 1 << 81u << "ALT+q";
    QTest::newRow("Ctrl") << 2 << 123u << "CTRL+F12";
    QTest::newRow("Shift") << 4 << 84u << "SHIFT+t";
    QTest::newRow("Win") << 8 << 32u << "LOGO+space";
    QTest::newRow("all four") << 15 << 84u << "CTRL+ALT+SHIFT+LOGO+t";
    QTest::newRow("Win+Shift") << 12 << 112u << "SHIFT+LOGO+F1";
    QTest::newRow("no-repeat bit dropped") << (0x4000 | 2) << 81u << "CTRL+q";
    QTest::newRow("unknown bits dropped") << -1 << 81u << "CTRL+ALT+SHIFT+LOGO+q";

    // What the portal cannot bind: no trigger at all.
    QTest::newRow("left click") << 3 << 1u << "";
    QTest::newRow("right click") << 3 << 2u << "";
    QTest::newRow("middle click") << 0 << 4u << "";
    QTest::newRow("code 0") << 3 << 0u << "";
    QTest::newRow("code 186") << 3 << 186u << "";
    QTest::newRow("code 0xFFFFFFFF") << 3 << 0xFFFFFFFFu << "";
}

void TestPortalTrigger::trigger()
{
    QFETCH(int, modifiers);
    QFETCH(quint32, vk);
    QFETCH(QString, expected);
    QCOMPARE(VirtualKeys::portalTrigger(modifiers, vk), expected);
}

QTEST_GUILESS_MAIN(TestPortalTrigger)
#include "tst_portaltrigger.moc"
