// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/InputBox.h"
#include "gui/TabStrip.h"
#include "settings/Settings.h"
#include "settings/SettingsDialog.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

namespace {

// What assistive technology hears from the strip, one "Event child" line per event.
QStringList *heard = nullptr;
// A plain widget whose events are heard too, while it is set.
QObject *plainWidget = nullptr;

// Update handler installed by initTestCase. It records an event only while heard is set, and only
// when its object is a TabStrip or the widget in plainWidget. Each event is written as "Name
// child", with child -1 when the event is about the object itself.
void recordEvent(QAccessibleEvent *event)
{
    // heard is null before initTestCase and after cleanupTestCase, so events raised outside the
    // tests are dropped rather than written to a list that may be gone.
    if (!heard || (!qobject_cast<TabStrip *>(event->object()) && event->object() != plainWidget))
        return;
    // Only these seven types are recorded and every other type is ignored, so the expected lists
    // in events_data name nothing else. The table is built once, on the first event that passes
    // the filter.
    static const QHash<QAccessible::Event, QString> names = {
        {QAccessible::NameChanged, QStringLiteral("NameChanged")},
        {QAccessible::ObjectCreated, QStringLiteral("ObjectCreated")},
        {QAccessible::ObjectDestroyed, QStringLiteral("ObjectDestroyed")},
        {QAccessible::ObjectReorder, QStringLiteral("ObjectReorder")},
        {QAccessible::Selection, QStringLiteral("Selection")},
        {QAccessible::SelectionRemove, QStringLiteral("SelectionRemove")},
        {QAccessible::Focus, QStringLiteral("Focus")},
    };
    // An event type missing from the table leaves it at cend() and nothing is appended.
    const auto it = names.constFind(event->type());
    if (it != names.cend())
        heard->append(QStringLiteral("%1 %2").arg(*it).arg(event->child()));
}

// A window with the strip along the top and a focusable plain widget below it. The plain widget
// takes the focus, so each test starts with the strip unfocused.
struct StripWindow
{
    QWidget window;
    TabStrip *strip;
    QWidget *other;

    explicit StripWindow(const QList<QByteArray> &names)
    {
        window.resize(400, 200);
        // The window is the parent of the strip and of other, so both are deleted with the
        // StripWindow.
        strip = new TabStrip(&window);
        strip->setGeometry(0, 0, 400, 60);
        other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, 70, 400, 100);
        // The tabs are in the list before the window is shown, so the first accessible query
        // already sees all of them.
        strip->ownTabs().append(names);
        window.show();
        window.activateWindow();
        // The focus goes to other before the wait, so the strip is not focused once the window is
        // active.
        other->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
    }
    // Queried again on each call, so counts and children reflect the strip as it is now, not as it
    // was when a test began.
    QAccessibleInterface *iface() const { return QAccessible::queryAccessibleInterface(strip); }
    QStringList childNames() const
    {
        QStringList names;
        for (int i = 0; i < iface()->childCount(); ++i)
            names << iface()->child(i)->text(QAccessible::Name);
        return names;
    }
    // Returns the index of the one selected child, -1 when none is selected, or -2 as soon as a
    // second selected child is found. For the fresh list a, b, c it returns 0.
    int selectedChild() const
    {
        int selected = -1;
        for (int i = 0; i < iface()->childCount(); ++i) {
            if (iface()->child(i)->state().selected) {
                if (selected >= 0)
                    return -2; // two selected
                selected = i;
            }
        }
        return selected;
    }
};

// The controls that take the focus in a window and have no name.
QStringList unnamedFocusable(QWidget *window)
{
    QStringList unnamed;
    // The lambda is held in a std::function so it can call itself for each child, walking the
    // whole accessible tree depth first.
    std::function<void(QAccessibleInterface *)> walk = [&](QAccessibleInterface *iface) {
        for (int i = 0; i < iface->childCount(); ++i) {
            QAccessibleInterface *child = iface->child(i);
            if (!child)
                continue;
            // A child is listed as "ClassName objectName", or "?" when it has no QObject. An empty
            // result means every focusable control has a name.
            if (child->state().focusable && child->text(QAccessible::Name).isEmpty()) {
                QObject *object = child->object();
                unnamed << (object ? QStringLiteral("%1 %2").arg(object->metaObject()->className(),
                                                                 object->objectName())
                                   : QStringLiteral("?"));
            }
            walk(child);
        }
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return unnamed;
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private:
    QStringList m_heard;
    // Kept so cleanupTestCase can put back whatever handler was installed before recordEvent.
    QAccessible::UpdateHandler m_previousHandler = nullptr;
    // Whether Qt hands its own widget events to the handler with no platform
    // bridge active (Qt 6.8 does, Qt 6.4 drops them); a bridge hears them always.
    bool m_qtEventsHeard = false;

private Q_SLOTS:
    // Installs the recorder and turns accessibility on. It then checks whether Qt's own widget
    // Focus event reaches the handler, which decides m_qtEventsHeard for the events() rows marked
    // "Qt:".
    void initTestCase()
    {
        m_previousHandler = QAccessible::installUpdateHandler(recordEvent);
        QAccessible::setActive(true);
        heard = &m_heard;

        // The window gives its first control the focus: the plain widget is the second.
        QWidget window;
        // The first widget takes the focus first, so the later setFocus on plain is a real focus
        // change that raises an event.
        auto *first = new QWidget(&window);
        auto *plain = new QWidget(&window);
        first->setFocusPolicy(Qt::StrongFocus);
        plain->setFocusPolicy(Qt::StrongFocus);
        window.show();
        window.activateWindow();
        first->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QCOMPARE(QApplication::focusWidget(), first);
        // plainWidget is set only around the focus change and its event processing, so only that
        // widget's event can land in m_heard.
        plainWidget = plain;
        plain->setFocus();
        QCoreApplication::processEvents();
        plainWidget = nullptr;
        QCOMPARE(QApplication::focusWidget(), plain);
        // The event comes with child -1 because it is about the widget itself.
        m_qtEventsHeard = m_heard.contains(QStringLiteral("Focus -1"));
    }
    void cleanupTestCase()
    {
        heard = nullptr;
        QAccessible::installUpdateHandler(m_previousHandler);
    }
    // Each test starts with an empty record. events() clears it again after its setup.
    void init() { m_heard.clear(); }

    void stripIsAPageTabList()
    {
        // "&Work" must give the name "Work" with Alt+W as accelerator, and "a&&b" the name "a&b".
        // The Japanese name checks that non-ASCII names pass through unchanged.
        StripWindow w({"メモ", "&Work", "a&&b"});
        QAccessibleInterface *iface = w.iface();
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::PageTabList);
        QCOMPARE(iface->childCount(), 3);
        QCOMPARE(w.childNames(), (QStringList {"メモ", "Work", "a&b"}));
        QCOMPARE(iface->child(1)->text(QAccessible::Accelerator),
                 QKeySequence(Qt::ALT | Qt::Key_W).toString(QKeySequence::NativeText));
        // An index one past the last tab gives no interface.
        QCOMPARE(iface->child(3), nullptr);
        for (int i = 0; i < 3; ++i) {
            QAccessibleInterface *tab = iface->child(i);
            QCOMPARE(tab->role(), QAccessible::PageTab);
            QCOMPARE(tab->parent(), iface);
            QCOMPARE(iface->indexOfChild(tab), i);
            QVERIFY(tab->state().selectable);
            // The centre of each tab's reported rect must hit that same tab, so rect() and
            // childAt() agree on coordinates.
            QCOMPARE(iface->childAt(tab->rect().center().x(), tab->rect().center().y()), tab);
        }
        QCOMPARE(w.selectedChild(), 0);

        // Focused: the selected tab, while the strip has the focus.
        QVERIFY(!iface->child(0)->state().focused);
        // With other holding the focus, no tab is focused.
        QCOMPARE(iface->focusChild(), nullptr);
        w.strip->setFocus();
        QVERIFY(iface->child(0)->state().focused);
        QCOMPARE(iface->focusChild(), iface->child(0));

        // Pressing a tab chooses it as a click does, asking first.
        QStringList log;
        bool allow = false;
        // changing hands the slot a bool it sets. The first press, while allow is false, is
        // refused and selection stays at 0. The second press logs "changing" and then "changed".
        connect(w.strip, &TabStrip::changing, w.strip, [&](bool *allowChange) {
            log << QStringLiteral("changing");
            *allowChange = allow;
        });
        connect(w.strip, &TabStrip::changed, w.strip, [&] { log << QStringLiteral("changed"); });
        QAccessibleActionInterface *action = iface->child(2)->actionInterface();
        QVERIFY(action);
        QCOMPARE(action->actionNames(), QStringList {QAccessibleActionInterface::pressAction()});
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(w.selectedChild(), 0);
        allow = true;
        action->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(log, (QStringList {"changing", "changing", "changed"}));
        QCOMPARE(w.selectedChild(), 2);
        // The strip still has the focus from earlier, so the newly selected tab becomes the
        // focused one.
        QVERIFY(iface->child(2)->state().focused);
    }

    // A child interface of a deleted tab goes invalid; a child asked for again
    // after the list grows back describes the tab now there.
    void childrenFollowTheList()
    {
        StripWindow w({"a", "b", "c"});
        QAccessibleInterface *last = w.iface()->child(2);
        const QAccessible::Id lastId = QAccessible::uniqueId(last);
        w.strip->ownTabs().remove(2);
        // Waits until the id of the removed tab no longer resolves, since its interface is not
        // gone at once.
        QVERIFY(QTest::qWaitFor([&] { return !QAccessible::accessibleInterface(lastId); }));
        QCOMPARE(w.iface()->childCount(), 2);
        w.strip->ownTabs().add("d");
        // The child at index 2 is asked for again and now describes "d".
        QCOMPARE(w.childNames(), (QStringList {"a", "b", "d"}));
    }

    void events_data()
    {
        // Columns: the change made to the strip, whether the strip holds the focus first, the
        // events expected, the names afterwards, and the selected index afterwards.
        QTest::addColumn<std::function<void(TabStrip *)>>("change");
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("selected");

        using Change = std::function<void(TabStrip *)>;
        // Start: a, b, c with a selected.
        QTest::newRow("rename") << Change([](TabStrip *s) { s->ownTabs().replace(1, "新しい名前"); }) << false
                                << QStringList {"NameChanged 1"} << QStringList {"a", "新しい名前", "c"} << 0;
        // The strip is focused in this row, so choosing the new tab also moves the focus to it as
        // "Focus 3".
        QTest::newRow("new, chosen") << Change([](TabStrip *s) {
            s->ownTabs().add("新規");
            s->chooseTab(3);
        }) << true
                                     << QStringList {"ObjectCreated 3", "ObjectReorder -1",
                                                     "SelectionRemove 0", "Selection 3", "Focus 3"}
                                     << QStringList {"a", "b", "c", "新規"} << 3;
        // A move is one change, however the list makes it.
        QTest::newRow("move selected tab") << Change([](TabStrip *s) {
            // Moving 0 to 2 changes the names at all three indexes. The setCurrentIndex moves the
            // selection from 0 to 2.
            s->ownTabs().move(0, 2);
            s->ownTabs().setCurrentIndex(2);
        }) << false << QStringList {"NameChanged 0",    "NameChanged 1",     "NameChanged 2",
                                    "ObjectReorder -1", "SelectionRemove 0", "Selection 2"}
                                           << QStringList {"b", "c", "a"} << 2;
        // Only indexes 1 and 2 change names, and the selection stays on 0, so no selection events
        // are raised.
        QTest::newRow("move other tab") << Change([](TabStrip *s) { s->ownTabs().move(2, 1); }) << false
                                        << QStringList {"NameChanged 1", "NameChanged 2", "ObjectReorder -1"}
                                        << QStringList {"a", "c", "b"} << 0;
        // After deleting the selected tab nothing is selected (-1), and the focus event names the
        // strip itself.
        QTest::newRow("delete selected, focused")
            << Change([](TabStrip *s) { s->ownTabs().remove(0); }) << true
            << QStringList {"NameChanged 0", "NameChanged 1", "ObjectReorder -1", "SelectionRemove 0",
                            "Focus -1"}
            << QStringList {"b", "c"} << -1;
        QTest::newRow("arrow key, focused")
            << Change([](TabStrip *s) { QTest::keyClick(s, Qt::Key_Right); }) << true
            << QStringList {"SelectionRemove 0", "Selection 1", "Focus 1"} << QStringList {"a", "b", "c"}
            << 1;
        QTest::newRow("chosen, not focused")
            << Change([](TabStrip *s) { s->chooseTab(2); }) << false
            << QStringList {"SelectionRemove 0", "Selection 2"} << QStringList {"a", "b", "c"} << 2;
        // "Qt:" marks Qt's own event for the strip as a widget, heard only where
        // Qt hands it to the handler; the focus then moves on to the selected tab.
        QTest::newRow("focus comes") << Change([](TabStrip *s) { s->setFocus(); }) << false
                                     << QStringList {"Qt: Focus -1", "Focus 0"} << QStringList {"a", "b", "c"}
                                     << 0;
        // Replacing a name with the same name must raise no events at all.
        QTest::newRow("nothing changes") << Change([](TabStrip *s) { s->ownTabs().replace(1, "b"); }) << false
                                         << QStringList {} << QStringList {"a", "b", "c"} << 0;
    }

    void events()
    {
        QFETCH(std::function<void(TabStrip *)>, change);
        QFETCH(bool, focused);
        QFETCH(QStringList, events);
        QFETCH(QStringList, names);
        QFETCH(int, selected);

        StripWindow w({"a", "b", "c"});
        // Focus is set before the record is cleared, so the events it raises are not counted
        // against the row.
        if (focused)
            w.strip->setFocus();
        QCOMPARE(w.childNames(), (QStringList {"a", "b", "c"}));
        // Flushes events queued by the setup, so that only the change's own events remain after
        // the clear.
        QCoreApplication::processEvents();
        m_heard.clear();

        change(w.strip);
        // Heard from the event loop, once the change is complete.
        QCoreApplication::processEvents();
        QStringList expected;
        // Rows marked "Qt: " are kept, minus the mark, only when Qt delivers its own events. For
        // "focus comes" that gives {"Focus -1", "Focus 0"}, or else just {"Focus 0"}.
        for (const QString &event : std::as_const(events)) {
            if (!event.startsWith(QLatin1String("Qt: ")))
                expected << event;
            else if (m_qtEventsHeard)
                expected << event.mid(4);
        }
        QCOMPARE(m_heard, expected);
        QCOMPARE(w.childNames(), names);
        QCOMPARE(w.selectedChild(), selected);
    }

    void windowsNameTheirControls()
    {
        QTemporaryDir dir;
        QWidget mainWindow;
        // Settings keeps its files under the temporary folder, so the test leaves nothing behind.
        Settings info(&mainWindow, dir.path() + QStringLiteral("/quillet"));
        SettingsDialog config(info, &mainWindow);
        config.show();
        QCOMPARE(QAccessible::queryAccessibleInterface(&config)->text(QAccessible::Name),
                 QStringLiteral("設定"));
        // Joined into one string so a failure names every unnamed control at once.
        QCOMPARE(unnamedFocusable(&config).join(QLatin1Char(',')), QString());

        InputBox box(QStringLiteral("タブの名前の変更"), QStringLiteral("タブの名前を変更してください"),
                     QStringLiteral("x"));
        box.show();
        // The box's title becomes its accessible name, and its prompt becomes the name of the
        // entry field.
        QCOMPARE(QAccessible::queryAccessibleInterface(&box)->text(QAccessible::Name),
                 QStringLiteral("タブの名前の変更"));
        QCOMPARE(QAccessible::queryAccessibleInterface(box.entry())->text(QAccessible::Name),
                 QStringLiteral("タブの名前を変更してください"));
        QCOMPARE(unnamedFocusable(&box).join(QLatin1Char(',')), QString());
    }
};

// QTEST_MAIN creates the QApplication the widgets need.
QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
