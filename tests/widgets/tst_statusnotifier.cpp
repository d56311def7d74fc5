// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The tray item's parts that need no bus: the menu a host is given (labels
// with dbusmenu's mnemonic, separators, states, ids that stay), its "clicked"
// event, and the icon's pixels in the byte order the item sends.
#include "app/AppIcon.h"
#include "platform/DBusMenuExporter.h"
#include "platform/StatusNotifierItem.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

// Checks the parts of the tray item that need no bus. DBusMenuExporter turns a list of QActions
// into a DBusMenuNode tree whose labels use an underscore where Qt uses an ampersand, and
// StatusNotifierItem turns images into StatusNotifierPixmap records. The layout test reads the
// tree at several depths and with different property filters. It then disables one action and
// waits for layoutUpdated before querying again, because the exporter picks up the change only
// through the event loop. The click test shows that event() only queues the trigger, and the icon
// test fixes the byte order and the set of sizes.
class StatusNotifierTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row maps an action text to the label the host gets: the & marker becomes _, &&
    // collapses to a literal &, a literal _ is doubled so it is not read as a marker, and a lone
    // trailing & with no letter after it is dropped.
    void labels_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("mnemonic") << QStringLiteral("表示(&S)") << QStringLiteral("表示(_S)");
        QTest::newRow("no mnemonic") << QStringLiteral("終了") << QStringLiteral("終了");
        QTest::newRow("ampersand") << QStringLiteral("A && B") << QStringLiteral("A & B");
        QTest::newRow("underscore kept") << QStringLiteral("my_note(&N)") << QStringLiteral("my__note(_N)");
        QTest::newRow("ampersand at the end") << QStringLiteral("end&") << QStringLiteral("end");
    }
    void labels()
    {
        QFETCH(QString, text);
        QFETCH(QString, label);
        QCOMPARE(DBusMenuLayout::label(text), label);
    }

    // The tray menu as the window builds it: three items and two separators.
    void layoutOfTheTrayMenu()
    {
        QMenu menu;
        menu.addAction(QStringLiteral("表示(&S)"));
        menu.addSeparator();
        QAction *paste = menu.addAction(QStringLiteral("貼り付け(&P)"));
        menu.addSeparator();
        menu.addAction(QStringLiteral("終了(&X)"));
        DBusMenuExporter exporter;
        exporter.setActions(menu.actions());

        // The arguments are parent id 0 (the root), depth -1 for the whole tree and an empty name
        // list for every property; the checks below vary the depth and the names.
        const DBusMenuNode root = exporter.layoutFrom(0, -1, {});
        QCOMPARE(root.id, 0);
        QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(),
                 QStringLiteral("submenu"));
        // Separators are recorded as "-" so one list shows the order of items and separators
        // together.
        QStringList shown;
        QSet<int> ids;
        for (const DBusMenuNode &child : root.children) {
            ids.insert(child.id);
            shown << (child.properties.value(QStringLiteral("type")).toString() == QLatin1String("separator")
                          ? QStringLiteral("-")
                          : child.properties.value(QStringLiteral("label")).toString());
            QVERIFY(child.children.isEmpty());
        }
        QCOMPARE(
            shown,
            (QStringList {QStringLiteral("表示(_S)"), QStringLiteral("-"), QStringLiteral("貼り付け(_P)"),
                          QStringLiteral("-"), QStringLiteral("終了(_X)")}));
        // There are five distinct ids, none equal to the root's 0, so every item and separator can
        // be addressed on its own.
        QCOMPARE(ids.size(), 5);
        QVERIFY(!ids.contains(0));

        // Depth 0 is the root alone; asked-for names only.
        QVERIFY(exporter.layoutFrom(0, 0, {}).children.isEmpty());
        const DBusMenuNode labelsOnly = exporter.layoutFrom(0, 1, {QStringLiteral("label")});
        QCOMPARE(labelsOnly.children.size(), 5);
        // Index 1 is the first separator, which has no label, so with only label asked for it
        // carries nothing.
        QVERIFY(labelsOnly.children.at(1).properties.isEmpty());
        QCOMPARE(labelsOnly.children.at(2).properties.keys(), QStringList {QStringLiteral("label")});

        // A disabled item says so; the others leave dbusmenu's default.
        const int pasteId = root.children.at(2).id;
        // The spy is attached before the change; the test waits up to a second for layoutUpdated
        // and only then compares revisions.
        QSignalSpy updated(&exporter, &DBusMenuExporter::layoutUpdated);
        const uint revision = exporter.revision();
        paste->setEnabled(false);
        QVERIFY(updated.wait(1000));
        QVERIFY(exporter.revision() > revision);
        // The unknown id 9999 is left out of the reply instead of failing the call, hence a single
        // entry.
        const DBusMenuItemPropertiesList group = exporter.groupProperties({pasteId, 9999}, {});
        QCOMPARE(group.size(), 1);
        QCOMPARE(group.first().properties.value(QStringLiteral("enabled")), QVariant(false));
        QVERIFY(
            !exporter.layoutFrom(0, -1, {}).children.at(0).properties.contains(QStringLiteral("enabled")));
        QCOMPARE(exporter.property(pasteId, QStringLiteral("label")).toString(),
                 QStringLiteral("貼り付け(_P)"));

        // Ids stay with their actions when the list is given again.
        exporter.setActions(menu.actions());
        QCOMPARE(exporter.layoutFrom(0, -1, {}).children.at(2).id, pasteId);
    }

    void clickedTriggersTheActionAfterTheAnswer()
    {
        QAction show(QStringLiteral("表示(&S)"));
        QAction hidden(QStringLiteral("無効"));
        hidden.setEnabled(false);
        DBusMenuExporter exporter;
        exporter.setActions({&show, &hidden});
        const QList<DBusMenuNode> items = exporter.layoutFrom(0, -1, {}).children;
        QSignalSpy triggered(&show, &QAction::triggered);
        QSignalSpy disabledTriggered(&hidden, &QAction::triggered);
        // event() returns true at once for a known id; the spy's wait then runs the event loop
        // that delivers the queued trigger.
        QVERIFY(exporter.event(items.at(0).id, QStringLiteral("clicked")));
        QCOMPARE(triggered.size(), 0); // not within the call
        QVERIFY(triggered.wait(1000));
        // A hovered event and a click on the disabled item are both accepted yet trigger nothing;
        // only the unknown id 4242 is refused.
        QVERIFY(exporter.event(items.at(0).id, QStringLiteral("hovered")));
        QVERIFY(exporter.event(items.at(1).id, QStringLiteral("clicked")));
        QVERIFY(!exporter.event(4242, QStringLiteral("clicked")));
        QTest::qWait(50);
        QCOMPARE(triggered.size(), 1);
        QCOMPARE(disabledTriggered.size(), 0);
    }

    void iconPixelsInNetworkOrder()
    {
        // Format_ARGB32 keeps alpha unpremultiplied and stores pixels in host order, while
        // pixmapOf must emit alpha, red, green, blue with the most significant byte first, so
        // 0xff102030 becomes ff 10 20 30 on any host.
        QImage image(2, 1, QImage::Format_ARGB32);
        image.setPixel(0, 0, 0xff102030);
        image.setPixel(1, 0, 0x80402010);
        const StatusNotifierPixmap pixmap = StatusNotifierItem::pixmapOf(image);
        QCOMPARE(pixmap.width, 2);
        QCOMPARE(pixmap.height, 1);
        QCOMPARE(pixmap.bytes, QByteArray("\xff\x10\x20\x30\x80\x40\x20\x10", 8));

        // Every app icon pixmap must be square with 4 bytes per pixel, and the widths, in order,
        // must equal AppIconSizes.
        QList<int> sizes;
        for (const StatusNotifierPixmap &each : StatusNotifierItem::pixmapsOf(appIcon())) {
            QCOMPARE(each.bytes.size(), each.width * each.height * 4);
            QCOMPARE(each.width, each.height);
            sizes << each.width;
        }
        QCOMPARE(sizes, AppIconSizes);
    }
};

QTEST_MAIN(StatusNotifierTest)
#include "tst_statusnotifier.moc"
