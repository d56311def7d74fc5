// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/TabStrip.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QCursor>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include <memory>

namespace {

// A window holding the strip above another widget (the edit area's place), wired
// as the main window wires it: a left press begins a drag with a 5-pixel
// threshold and the strip accepts a drop anywhere over itself.
struct Fixture
{
    // Owns strip and other through Qt parenting, so the raw pointers stay valid for the fixture's
    // life.
    QWidget window;
    TabStrip *strip;
    QWidget *other;
    // Every handler appends here, so tests compare the exact order of signals.
    QStringList log;
    // The answer given to every changing signal; false vetoes the switch.
    bool allowChange = true;
    bool dragOnRightPress = false;
    // Extra work that runs after a drop has been logged; empty unless a test sets it.
    std::function<void(const QPoint &)> onDrop;

    // The window is 20 px wider and 120 px taller than the strip, which leaves room for other 10
    // px below the strip (100 px high) inside the window.
    explicit Fixture(const QList<QByteArray> &names, QSize stripSize = QSize(300, 60))
    {
        window.resize(stripSize.width() + 20, stripSize.height() + 120);
        window.move(100, 100);
        strip = new TabStrip(&window);
        strip->setGeometry(QRect(QPoint(0, 0), stripSize));
        other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        other->setGeometry(0, stripSize.height() + 10, stripSize.width(), 100);
        // Tabs go straight into the strip's own list; the first one added to an empty strip
        // becomes selected, so every test starts at index 0.
        for (const QByteArray &name : names)
            strip->ownTabs().add(name);

        // Logs the index that is still current before the switch, then writes the veto through the
        // pointer.
        QObject::connect(strip, &TabStrip::changing, strip, [this](bool *allow) {
            log << QStringLiteral("changing %1").arg(strip->tabIndex());
            *allow = allowChange;
        });
        QObject::connect(strip, &TabStrip::changed, strip,
                         [this] { log << QStringLiteral("changed %1").arg(strip->tabIndex()); });
        // The button is logged as its integer value: Qt::LeftButton is 1, RightButton 2 and
        // MiddleButton 4, which is what "press 1" and "press 2" in the expectations mean.
        QObject::connect(strip, &TabStrip::mousePressed, strip,
                         [this](Qt::MouseButton button, Qt::KeyboardModifiers, const QPoint &) {
                             log << QStringLiteral("press %1").arg(int(button));
                             // The 5 px threshold given here is what the drag rows probe with
                             // moves of 4 and 5.
                             if (button == Qt::LeftButton || (dragOnRightPress && button == Qt::RightButton))
                                 strip->beginDrag(5);
                         });
        // Accepting every dragOver makes any point over the strip a drop place; points over other
        // or outside the window are still refused.
        QObject::connect(strip, &TabStrip::dragOver, strip,
                         [](const QPoint &, bool *accept) { *accept = true; });
        QObject::connect(strip, &TabStrip::dropped, strip, [this](const QPoint &pos) {
            log << QStringLiteral("drop %1,%2").arg(pos.x()).arg(pos.y());
            if (onDrop)
                onDrop(pos);
        });
    }

    // Waits until the window is active, because the focus and keyboard checks need an active
    // window; returns false on timeout.
    bool show()
    {
        window.show();
        window.activateWindow();
        return QTest::qWaitForWindowActive(&window);
    }

    QPoint center(int index) const { return strip->tabRect(index).center(); }

    // Points in the strip's coordinates, as the press's grab delivers them.
    QPoint emptyPart() const { return QPoint(strip->width() - 2, strip->height() - 2); }
    // Both points lie outside the strip's rectangle, so a drag released there must be refused.
    QPoint overOther() const { return strip->mapFrom(&window, other->geometry().center()); }
    QPoint outsideWindow() const { return strip->mapFrom(&window, QPoint(-50, window.height() + 50)); }
};

// Lets a single shape comparison stand for whether the drag's override cursor is set or has been
// restored.
Qt::CursorShape overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? cursor->shape() : Qt::CustomCursor;
}

// No override cursor is shown as CustomCursor.
constexpr Qt::CursorShape NoOverride = Qt::CustomCursor;

// Four tabs in a 300 px strip leave the bottom-right corner free, which pressesThatSelectNothing
// confirms by hit-testing it to -1.
const QList<QByteArray> FourTabs = {"A", "B", "C", "D"};

} // namespace

// Each slot builds and shows its own Fixture, so no state carries over between rows; each _data
// slot feeds the rows of the slot with the same name.
class TestTabStrip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void leftPressSelectsBeforeHandlers();
    void refusedChangeKeepsSelection();
    void pressesThatSelectNothing_data();
    void pressesThatSelectNothing();
    void arrowKeys_data();
    void arrowKeys();
    void accelerators_data();
    void accelerators();
    void listChangesRaiseNothing();
    void menuEventsAndShortcutKeysPassThrough();
    void rowsWrapAndHitTestCoversThem();
    void rowsScrollInALowStrip();
    void drag_data();
    void drag();
    void rightButtonDrag_data();
    void rightButtonDrag();
    void escCancelsWithFocusElsewhere();
    void captureLossCancels_data();
    void captureLossCancels();
    void dragIsOverWhenDropHandlerRuns();
};

// A left press on an unselected tab both selects it and gives the strip focus; the release adds
// nothing to the log, because the drag it armed never passed its threshold.
void TestTabStrip::leftPressSelectsBeforeHandlers()
{
    Fixture f(FourTabs);
    QVERIFY(f.show());
    QCOMPARE(f.strip->tabIndex(), 0);
    QTest::mousePress(f.strip, Qt::LeftButton, {}, f.center(2));
    // The old index is still selected in changing; mousePressed comes last.
    QCOMPARE(f.log, QStringList({"changing 0", "changed 2", "press 1"}));
    QCOMPARE(f.strip->tabIndex(), 2);
    QVERIFY(f.strip->hasFocus());
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, f.center(2));
    QCOMPARE(f.log.size(), 3);
}

// With the veto set, changing still fires and mousePressed still follows, but changed never does,
// and the index stays at 0.
void TestTabStrip::refusedChangeKeepsSelection()
{
    Fixture f(FourTabs);
    QVERIFY(f.show());
    f.allowChange = false;
    QTest::mousePress(f.strip, Qt::LeftButton, {}, f.center(3));
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, f.center(3));
    QCOMPARE(f.log, QStringList({"changing 0", "press 1"}));
    QCOMPARE(f.strip->tabIndex(), 0);
}

// Rows in which the press reaches mousePressed but selects nothing: the already selected tab, a
// double click on it, the empty part, and buttons other than left.
void TestTabStrip::pressesThatSelectNothing_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<bool>("doubleClick");
    QTest::addColumn<int>("target"); // a tab, or -1 for the empty part

    QTest::newRow("left on the selected tab") << Qt::LeftButton << false << 0;
    QTest::newRow("left double click on the selected tab") << Qt::LeftButton << true << 0;
    QTest::newRow("left on the empty part") << Qt::LeftButton << false << -1;
    QTest::newRow("right on another tab") << Qt::RightButton << false << 2;
    QTest::newRow("middle on another tab") << Qt::MiddleButton << false << 1;
}

void TestTabStrip::pressesThatSelectNothing()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(bool, doubleClick);
    QFETCH(int, target);
    Fixture f(FourTabs);
    QVERIFY(f.show());
    // -1 stands for emptyPart; the hitTest check first proves that the point lands where the row
    // says.
    const QPoint at = target >= 0 ? f.center(target) : f.emptyPart();
    QCOMPARE(f.strip->hitTest(at), target);
    // Even in the double-click row the log must hold exactly one press entry.
    if (doubleClick)
        QTest::mouseDClick(f.strip, button, {}, at);
    else
        QTest::mousePress(f.strip, button, {}, at);
    QTest::mouseRelease(f.strip, button, {}, at);
    QCOMPARE(f.log, QStringList({QStringLiteral("press %1").arg(int(button))}));
    QCOMPARE(f.strip->tabIndex(), 0);
    // In the fixture a left press arms a drag; a release at the same point must end it without a
    // drop.
    QVERIFY(!f.strip->isDragging());
}

// Arrows move by one along either axis and stop at the ends. With none selected, removing tab 0 of
// four leaves three, so Right picks the first (0) and Left the last (2).
void TestTabStrip::arrowKeys_data()
{
    QTest::addColumn<int>("removeFirst"); // -1: keep all; else remove to leave none selected
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("expected");

    QTest::newRow("right") << -1 << 1 << int(Qt::Key_Right) << 2;
    QTest::newRow("down") << -1 << 1 << int(Qt::Key_Down) << 2;
    QTest::newRow("left") << -1 << 1 << int(Qt::Key_Left) << 0;
    QTest::newRow("up") << -1 << 1 << int(Qt::Key_Up) << 0;
    QTest::newRow("left at the first tab") << -1 << 0 << int(Qt::Key_Left) << 0;
    QTest::newRow("right at the last tab") << -1 << 3 << int(Qt::Key_Right) << 3;
    QTest::newRow("right with none selected") << 0 << -1 << int(Qt::Key_Right) << 0;
    QTest::newRow("left with none selected") << 0 << -1 << int(Qt::Key_Left) << 2;
}

void TestTabStrip::arrowKeys()
{
    QFETCH(int, removeFirst);
    QFETCH(int, start);
    QFETCH(int, key);
    QFETCH(int, expected);
    Fixture f(FourTabs);
    QVERIFY(f.show());
    // Removing the selected tab 0 leaves none selected, so tabIndex reads -1, matching start in
    // those rows.
    if (removeFirst >= 0)
        f.strip->ownTabs().remove(removeFirst);
    else
        f.strip->chooseTab(start);
    QCOMPARE(f.strip->tabIndex(), start);
    f.strip->setFocus();
    f.log.clear();
    QTest::keyClick(f.strip, Qt::Key(key));
    QCOMPARE(f.strip->tabIndex(), expected);
    // A key that changes nothing raises no changing either; otherwise changing reports the old
    // index, which is -1 in the none-selected rows.
    const QStringList raised = expected == start
        ? QStringList()
        : QStringList({QStringLiteral("changing %1").arg(start), QStringLiteral("changed %1").arg(expected)});
    QCOMPARE(f.log, raised);
}

// An expected 0 means no switch, since tab 0 stays selected from the start: a bare letter counts
// only while the strip has focus, Ctrl does not count, && in &&Go marks no letter, and Alt+F names
// the tab that is already selected.
void TestTabStrip::accelerators_data()
{
    QTest::addColumn<bool>("stripFocused");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<int>("expected");

    // Tabs: "&File", "Ed&it", "&&Go", "&Delta", "d&og", "plain"
    QTest::newRow("alt, focus elsewhere")
        << false << int(Qt::Key_I) << Qt::KeyboardModifiers(Qt::AltModifier) << 1;
    QTest::newRow("alt, strip focused")
        << true << int(Qt::Key_I) << Qt::KeyboardModifiers(Qt::AltModifier) << 1;
    QTest::newRow("letter alone, strip focused") << true << int(Qt::Key_I) << Qt::KeyboardModifiers() << 1;
    QTest::newRow("letter alone, focus elsewhere") << false << int(Qt::Key_I) << Qt::KeyboardModifiers() << 0;
    QTest::newRow("&& is no accelerator")
        << true << int(Qt::Key_G) << Qt::KeyboardModifiers(Qt::AltModifier) << 0;
    QTest::newRow("first of two names")
        << false << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::AltModifier) << 3;
    QTest::newRow("ctrl+letter is not one")
        << true << int(Qt::Key_I) << Qt::KeyboardModifiers(Qt::ControlModifier) << 0;
    QTest::newRow("selected tab raises nothing")
        << true << int(Qt::Key_F) << Qt::KeyboardModifiers(Qt::AltModifier) << 0;
}

void TestTabStrip::accelerators()
{
    QFETCH(bool, stripFocused);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(int, expected);
    Fixture f({"&File", "Ed&it", "&&Go", "&Delta", "d&og", "plain"});
    QVERIFY(f.show());
    // QTRY_VERIFY below waits for the focus change to land before the key is sent.
    QWidget *focus = stripFocused ? static_cast<QWidget *>(f.strip) : f.other;
    focus->setFocus();
    QTRY_VERIFY(focus->hasFocus());
    QTest::keyClick(focus, Qt::Key(key), modifiers);
    QCOMPARE(f.strip->tabIndex(), expected);
    QCOMPARE(f.log,
             expected == 0 ? QStringList()
                           : QStringList({"changing 0", QStringLiteral("changed %1").arg(expected)}));

    // Renaming takes the old accelerator away and brings the new one.
    f.strip->ownTabs().replace(1, "Edit");
    f.strip->ownTabs().replace(5, "pla&in");
    f.other->setFocus();
    QTest::keyClick(f.other, Qt::Key_I, Qt::AltModifier);
    QCOMPARE(f.strip->tabIndex(), 5);
}

// The fixture is never shown: list edits alone must raise neither changing nor changed, while the
// selection still follows the list.
void TestTabStrip::listChangesRaiseNothing()
{
    Fixture f(FourTabs);
    TabList &tabs = f.strip->ownTabs();
    tabs.insert(0, "Z"); // selection follows to 1
    tabs.move(1, 3); // the selected tab moves: none selected
    tabs.replace(0, "Y");
    tabs.remove(0);
    tabs.add("E");
    tabs.clear();
    tabs.add("F"); // first tab of an empty strip: selected
    QCOMPARE(f.strip->tabIndex(), 0);
    QVERIFY(f.log.isEmpty());
}

// A context menu event and four keys are sent straight to the strip; each must come back ignored,
// and neither the index nor the log may change.
void TestTabStrip::menuEventsAndShortcutKeysPassThrough()
{
    // The window's filters open the tab menu and act on the menu's keys; what they
    // leave must travel on to the strip's parent, not end in the strip.
    Fixture f(FourTabs);
    QVERIFY(f.show());
    f.strip->setFocus();
    QContextMenuEvent menu(QContextMenuEvent::Mouse, f.center(1), f.strip->mapToGlobal(f.center(1)));
    QApplication::sendEvent(f.strip, &menu);
    QVERIFY(!menu.isAccepted());

    const QList<QKeyCombination> keys = {Qt::CTRL | Qt::Key_N, QKeyCombination(Qt::Key_F2),
                                         Qt::CTRL | Qt::Key_D, QKeyCombination(Qt::Key_F12)};
    for (const QKeyCombination key : keys) {
        // A QEvent starts out accepted, so it is ignored before sending; afterwards isAccepted
        // shows only whether the strip claimed the key.
        QKeyEvent override(QEvent::ShortcutOverride, key.key(), key.keyboardModifiers());
        override.ignore();
        QApplication::sendEvent(f.strip, &override);
        QVERIFY(!override.isAccepted());
        QKeyEvent press(QEvent::KeyPress, key.key(), key.keyboardModifiers());
        QApplication::sendEvent(f.strip, &press);
        // The key sequence text names the failing key in the message.
        QVERIFY2(!press.isAccepted(), qPrintable(QKeySequence(key).toString()));
    }
    QCOMPARE(f.strip->tabIndex(), 0);
    QVERIFY(f.log.isEmpty());
}

// In a tall, narrow strip twelve tabs wrap into several rows that all fit, so each tab is found at
// its own rectangle and points just beyond any edge give -1.
void TestTabStrip::rowsWrapAndHitTestCoversThem()
{
    QList<QByteArray> names;
    for (int i = 0; i < 12; ++i)
        names << "Tab " + QByteArray::number(i);
    Fixture f(names, QSize(150, 300));
    QVERIFY(f.show());
    QVERIFY(f.strip->rowCount() > 1);
    QCOMPARE(f.strip->visibleRowCount(), f.strip->rowCount());

    // Finds the first tab whose top lies below tab 0's, that is, the start of the second row.
    int second = -1;
    for (int i = 0; i < names.size() && second < 0; ++i) {
        if (f.strip->tabRect(i).top() > f.strip->tabRect(0).top())
            second = i;
    }
    QVERIFY(second > 0);
    const QRect r = f.strip->tabRect(second);
    QVERIFY(f.strip->rect().contains(r));
    QCOMPARE(f.strip->hitTest(r.center()), second);
    // A QRect's topLeft and bottomRight both lie inside it, so the hit area must cover the whole
    // rectangle.
    QCOMPARE(f.strip->hitTest(r.topLeft()), second);
    QCOMPARE(f.strip->hitTest(r.bottomRight()), second);
    // Below the last row, and outside on every side.
    QCOMPARE(f.strip->hitTest(f.emptyPart()), -1);
    QCOMPARE(f.strip->hitTest(QPoint(-1, 2)), -1);
    QCOMPARE(f.strip->hitTest(QPoint(2, -1)), -1);
    // width() and height() are one past the last pixel, so these points lie just outside the
    // strip.
    QCOMPARE(f.strip->hitTest(QPoint(f.strip->width(), 2)), -1);
    QCOMPARE(f.strip->hitTest(QPoint(2, f.strip->height())), -1);

    // Every tab is in view and is found at its own rectangle.
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(f.strip->hitTest(f.strip->tabRect(i).center()), i);

    QTest::mousePress(f.strip, Qt::LeftButton, {}, r.center());
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, r.center());
    QCOMPARE(f.strip->tabIndex(), second);
}

void TestTabStrip::rowsScrollInALowStrip()
{
    // As in the window: one row's height, more tabs than one row holds.
    QList<QByteArray> names;
    for (int i = 0; i < 12; ++i)
        names << "Tab " + QByteArray::number(i);
    // Only the first of several rows is in view; tabs on hidden rows lie outside rect() and
    // hit-test to -1.
    Fixture f(names, QSize(200, 23));
    QVERIFY(f.show());
    TabStrip *strip = f.strip;
    QVERIFY(strip->rowCount() > 1);
    QCOMPARE(strip->visibleRowCount(), 1);
    QCOMPARE(strip->firstVisibleRow(), 0);
    QVERIFY(strip->rect().contains(strip->tabRect(0)));
    const int last = names.size() - 1;
    QVERIFY(!strip->rect().intersects(strip->tabRect(last)));
    QCOMPARE(strip->hitTest(strip->tabRect(last).center()), -1);

    // Choosing a tab of a hidden row brings that row into view.
    strip->setFocus();
    // Walks to the first tab whose top differs from tab 0's, which starts row 1.
    int firstOfSecondRow = 1;
    while (strip->tabRect(firstOfSecondRow).top() == strip->tabRect(0).top())
        ++firstOfSecondRow;
    strip->chooseTab(firstOfSecondRow - 1);
    // Right from the last tab of row 0 selects into row 1, which scrolls so that firstVisibleRow
    // becomes 1 and the new tab can be hit.
    QTest::keyClick(strip, Qt::Key_Right);
    QCOMPARE(strip->tabIndex(), firstOfSecondRow);
    QCOMPARE(strip->firstVisibleRow(), 1);
    QCOMPARE(strip->hitTest(strip->tabRect(firstOfSecondRow).center()), firstOfSecondRow);
    QVERIFY(strip->rect().contains(strip->tabRect(firstOfSecondRow)));

    // Choosing the last tab scrolls straight to the last row.
    strip->chooseTab(last);
    QCOMPARE(strip->firstVisibleRow(), strip->rowCount() - 1);
    QCOMPARE(strip->hitTest(strip->tabRect(last).center()), last);

    // The scroll buttons at the right end: no tab there, and a press on them
    // scrolls without choosing and without reaching the press handlers.
    const QPoint up(strip->width() - 1
                        - 3 * strip->style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth) / 2,
                    strip->height() / 2);
    // The point is one and a half button widths from the right edge, in the middle of the second
    // button-width. A press there scrolls one row back from the last row, to rowCount() - 2.
    QCOMPARE(strip->hitTest(up), -1);
    f.log.clear();
    QTest::mousePress(strip, Qt::LeftButton, {}, up);
    QTest::mouseRelease(strip, Qt::LeftButton, {}, up);
    QCOMPARE(strip->firstVisibleRow(), strip->rowCount() - 2);
    QCOMPARE(strip->tabIndex(), last);
    QVERIFY(f.log.isEmpty());

    // The wheel scrolls as well.
    QWheelEvent wheel(QPointF(10, 10), strip->mapToGlobal(QPointF(10, 10)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // An angle delta of 120 is one standard wheel notch and scrolls one more row back; qMax keeps
    // the expected row at 0 or above when there are fewer than three rows.
    QApplication::sendEvent(strip, &wheel);
    QCOMPARE(strip->firstVisibleRow(), qMax(0, strip->rowCount() - 3));

    // Rows fit again once the strip is wide enough.
    strip->resize(2000, 23);
    // At 2000 px all twelve tabs fit on one row, so the scroll position returns to 0 and the last
    // tab can be hit again.
    QCOMPARE(strip->rowCount(), 1);
    QCOMPARE(strip->firstVisibleRow(), 0);
    QCOMPARE(strip->hitTest(strip->tabRect(last).center()), last);
}

// Where drag() sends the pointer after the first move; StayPut releases where the first move
// ended.
enum Target { StayPut, OverTab2, OverEmptyPart, OverOther, OutsideWindow };

void TestTabStrip::drag_data()
{
    QTest::addColumn<QPoint>("firstMove"); // from the press
    QTest::addColumn<int>("target"); // where the release happens after it
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("dropExpected");

    QTest::newRow("4 right, release") << QPoint(4, 0) << int(StayPut) << false << false;
    QTest::newRow("4 up, release") << QPoint(0, -4) << int(StayPut) << false << false;
    QTest::newRow("4 diagonally, release") << QPoint(-4, 4) << int(StayPut) << false << false;
    QTest::newRow("5 right, release there") << QPoint(5, 0) << int(StayPut) << true << true;
    QTest::newRow("5 left, over tab 2") << QPoint(-5, 0) << int(OverTab2) << true << true;
    QTest::newRow("5 down, over tab 2") << QPoint(0, 5) << int(OverTab2) << true << true;
    QTest::newRow("5 up, over tab 2") << QPoint(0, -5) << int(OverTab2) << true << true;
    QTest::newRow("over the empty part") << QPoint(5, 0) << int(OverEmptyPart) << true << true;
    QTest::newRow("over another widget") << QPoint(5, 0) << int(OverOther) << true << false;
    QTest::newRow("outside the window") << QPoint(0, 5) << int(OutsideWindow) << true << false;
}

void TestTabStrip::drag()
{
    QFETCH(QPoint, firstMove);
    QFETCH(int, target);
    QFETCH(bool, active);
    QFETCH(bool, dropExpected);
    Fixture f(FourTabs);
    QVERIFY(f.show());
    TabStrip *strip = f.strip;
    const QPoint start = f.center(0);
    QTest::mousePress(strip, Qt::LeftButton, {}, start);
    // The press handler's beginDrag arms the drag at once; it becomes active only after a move
    // passes the threshold.
    QVERIFY(strip->isDragging());
    QVERIFY(!strip->isDragActive());

    QTest::mouseMove(strip, start + firstMove);
    QCOMPARE(strip->isDragActive(), active);
    // An active drag shows DragMoveCursor from its first move; an armed one sets no override.
    QCOMPARE(overrideShape(), active ? Qt::DragMoveCursor : NoOverride);

    QPoint end = start + firstMove;
    switch (Target(target)) {
    case StayPut:
        break;
    case OverTab2:
        end = f.center(2);
        break;
    case OverEmptyPart:
        end = f.emptyPart();
        break;
    case OverOther:
        end = f.overOther();
        break;
    case OutsideWindow:
        end = f.outsideWindow();
        break;
    }
    // A second move is made only when the target differs, so StayPut rows keep one move; the
    // cursor then shows DragMoveCursor over the strip and ForbiddenCursor over other or outside.
    if (end != start + firstMove) {
        QTest::mouseMove(strip, end);
        QCOMPARE(overrideShape(), dropExpected ? Qt::DragMoveCursor : Qt::ForbiddenCursor);
    }
    QTest::mouseRelease(strip, Qt::LeftButton, {}, end);

    // A drop is logged at the release point in strip coordinates; inactive drags and refused
    // places log only the press.
    const QStringList drop = dropExpected
        ? QStringList({QStringLiteral("drop %1,%2").arg(end.x()).arg(end.y())})
        : QStringList();
    QCOMPARE(f.log, QStringList({"press 1"}) + drop);
    QVERIFY(!strip->isDragging());
    QCOMPARE(overrideShape(), NoOverride);

    // Moves after the end start nothing.
    QTest::mouseMove(strip, f.center(1));
    QCOMPARE(overrideShape(), NoOverride);
}

// A right press selects nothing in either row; only the fixture's dragOnRightPress decides whether
// a drag starts.
void TestTabStrip::rightButtonDrag_data()
{
    QTest::addColumn<bool>("beginDragOnRight");
    QTest::newRow("no drag unless asked for") << false;
    QTest::newRow("drag when asked for") << true;
}

void TestTabStrip::rightButtonDrag()
{
    QFETCH(bool, beginDragOnRight);
    Fixture f(FourTabs);
    f.dragOnRightPress = beginDragOnRight;
    QVERIFY(f.show());
    QTest::mousePress(f.strip, Qt::RightButton, {}, f.center(0));
    // 10 px is past the 5 px threshold, so the drag turns active exactly when one was begun.
    QTest::mouseMove(f.strip, f.center(0) + QPoint(10, 0));
    QCOMPARE(f.strip->isDragActive(), beginDragOnRight);
    QTest::mouseMove(f.strip, f.center(2));
    QTest::mouseRelease(f.strip, Qt::RightButton, {}, f.center(2));
    const QPoint end = f.center(2);
    QCOMPARE(f.log,
             QStringList({"press 2"})
                 + (beginDragOnRight ? QStringList({QStringLiteral("drop %1,%2").arg(end.x()).arg(end.y())})
                                     : QStringList()));
    QCOMPARE(f.strip->tabIndex(), 0);
    QVERIFY(!f.strip->isDragging());
    QCOMPARE(overrideShape(), NoOverride);
}

void TestTabStrip::escCancelsWithFocusElsewhere()
{
    // The strip holds the keyboard while it drags, even without the focus (here
    // the press comes without the click focus a real press would give).
    Fixture f(FourTabs);
    QVERIFY(f.show());
    f.other->setFocus();
    QTRY_VERIFY(f.other->hasFocus());
    // Each event carries a global position mapped from the strip, so its local and global points
    // agree.
    auto send = [&](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons buttons, const QPoint &pos) {
        QMouseEvent event(type, pos, f.strip->mapToGlobal(pos), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(f.strip, &event);
    };
    send(QEvent::MouseButtonPress, Qt::LeftButton, Qt::LeftButton, f.center(0));
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, f.center(2));
    QVERIFY(f.strip->isDragActive());
    QVERIFY(f.other->hasFocus());
    // Escape goes to the window, not the strip, so it reaches the strip only through its keyboard
    // grab; afterwards the drag, the cursor and the grab must all be gone.
    QTest::keyClick(f.window.windowHandle(), Qt::Key_Escape);
    QVERIFY(!f.strip->isDragging());
    QCOMPARE(overrideShape(), NoOverride);
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    // Moves and a release after the cancel must not revive the drag: no drop is logged and tab 0
    // stays selected.
    send(QEvent::MouseMove, Qt::NoButton, Qt::LeftButton, f.center(3));
    send(QEvent::MouseButtonRelease, Qt::LeftButton, Qt::NoButton, f.center(3));
    QCOMPARE(f.log, QStringList({"press 1"}));
    QCOMPARE(f.strip->tabIndex(), 0);
}

// how is 0 to move focus to other, 1 to activate a separate top-level window, 2 to hide the strip,
// and 3 to send a move with no button held; each must cancel an armed or active drag.
void TestTabStrip::captureLossCancels_data()
{
    QTest::addColumn<int>("how");
    QTest::addColumn<bool>("activeFirst");
    QTest::newRow("focus to another widget, armed") << 0 << false;
    QTest::newRow("focus to another widget, active") << 0 << true;
    QTest::newRow("window deactivated") << 1 << true;
    QTest::newRow("strip hidden") << 2 << true;
    QTest::newRow("button came up unseen") << 3 << true;
}

void TestTabStrip::captureLossCancels()
{
    QFETCH(int, how);
    QFETCH(bool, activeFirst);
    Fixture f(FourTabs);
    QVERIFY(f.show());
    QTest::mousePress(f.strip, Qt::LeftButton, {}, f.center(0));
    QVERIFY(f.strip->hasFocus());
    if (activeFirst)
        QTest::mouseMove(f.strip, f.center(1));
    QCOMPARE(f.strip->isDragActive(), activeFirst);
    // Declared outside the switch, so the window shown in case 1 lives until the checks are done.
    QWidget popup;
    switch (how) {
    case 0:
        f.other->setFocus();
        break;
    case 1:
        popup.show();
        popup.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&popup));
        break;
    case 2:
        f.strip->hide();
        break;
    case 3: {
        // A move without the button: its release went to someone else.
        QMouseEvent move(QEvent::MouseMove, f.center(2), f.strip->mapToGlobal(f.center(2)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(f.strip, &move);
        break;
    }
    }
    // Cancelling must undo the drag state, the override cursor and the keyboard grab.
    QVERIFY(!f.strip->isDragging());
    QCOMPARE(overrideShape(), NoOverride);
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
    // A later release over tab 2 must neither drop nor select.
    QTest::mouseMove(f.strip, f.center(2));
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, f.center(2));
    QCOMPARE(f.log, QStringList({"press 1"}));
}

// The handler records the drag state and the cursor during the drop; both must already be cleared,
// so cleanup finishes before dropped is emitted.
void TestTabStrip::dragIsOverWhenDropHandlerRuns()
{
    // A drop handler that fails must find nothing of the drag left to clean up.
    Fixture f(FourTabs);
    QVERIFY(f.show());
    bool dragLeft = true;
    const QCursor *cursor = nullptr;
    f.onDrop = [&](const QPoint &) {
        dragLeft = f.strip->isDragging();
        cursor = QGuiApplication::overrideCursor();
    };
    QTest::mousePress(f.strip, Qt::LeftButton, {}, f.center(0));
    QTest::mouseMove(f.strip, f.center(3));
    QTest::mouseRelease(f.strip, Qt::LeftButton, {}, f.center(3));
    // The log holds only the press and the drop.
    QCOMPARE(f.log.size(), 2);
    QVERIFY(!dragLeft);
    QCOMPARE(cursor, nullptr);
    // No keyboard grab remains once the release has been handled.
    QCOMPARE(QWidget::keyboardGrabber(), nullptr);
}

QTEST_MAIN(TestTabStrip)
#include "tst_tabstrip.moc"
