// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/WindowBounds.h"

#include <QTest>

#include <limits>

namespace {

// Largest and smallest int, for rows whose edges would overflow if added carelessly.
constexpr int Huge = std::numeric_limits<int>::max();
constexpr int Lowest = std::numeric_limits<int>::min();

// The test desktop: one 1280x800 screen, and the form's own size.
const QRect Screen(0, 0, 1280, 800);
// The size a window gets when the stored width or height is zero or negative.
const QSize FormSize(431, 334);

} // namespace

// Tests fitToDesktop, which turns stored bounds into a sane rectangle, and keptOnScreens, which
// moves a window back onto the present screens.
class TestWindowBounds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fit_data();
    void fit();
    void keptOnScreens_data();
    void keptOnScreens();
};

void TestWindowBounds::fit_data()
{
    QTest::addColumn<QRect>("desktop");
    QTest::addColumn<int>("left");
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("fitted");

    // Written back unchanged when untouched: these must come out as they went in.
    QTest::newRow("sane") << Screen << 250 << 150 << 500 << 400 << QRect(250, 150, 500, 400);
    // A window exactly as large as the desktop is not shrunk.
    QTest::newRow("the whole screen") << Screen << 0 << 0 << 1280 << 800 << QRect(0, 0, 1280, 800);
    QTest::newRow("partly off the screen")
        << Screen << -100 << 700 << 500 << 400 << QRect(-100, 700, 500, 400);
    QTest::newRow("tiny") << Screen << 10 << 20 << 1 << 1 << QRect(10, 20, 1, 1);

    // A size larger than the desktop is cut to the desktop and moved to its origin, whatever the
    // stored position.
    QTest::newRow("huge") << Screen << 182 << 102 << Huge << Huge << QRect(0, 0, 1280, 800);
    QTest::newRow("one pixel larger than the screen")
        << Screen << 5 << 6 << 1281 << 801 << QRect(0, 0, 1280, 800);
    // Only the too-wide dimension is clamped: x goes to 0, while top 6 and height 300 are kept.
    QTest::newRow("only the width too large") << Screen << 5 << 6 << 5000 << 300 << QRect(0, 6, 1280, 300);
    // Zero width and height fall back to FormSize at the stored position.
    QTest::newRow("zero") << Screen << 10 << 20 << 0 << 0 << QRect(10, 20, 431, 334);
    QTest::newRow("negative") << Screen << 10 << 20 << -5 << Lowest << QRect(10, 20, 431, 334);
    // The 431x334 fallback does not fit a 400x300 desktop, so it is clamped to the desktop like
    // any oversized window.
    QTest::newRow("negative, default larger than the screen")
        << QRect(0, 0, 400, 300) << 10 << 20 << -1 << -1 << QRect(0, 0, 400, 300);
    // Still on no screen, and right and bottom are numbers: the caller moves it on.
    QTest::newRow("place far right and down")
        << Screen << Huge << Huge << 500 << 400 << QRect(1280, 800, 500, 400);
    // Lowest left and top give -500 and -400, so right and bottom land at -1, just outside the
    // desktop, with no overflow.
    QTest::newRow("place far left and up")
        << Screen << Lowest << Lowest << 500 << 400 << QRect(-500, -400, 500, 400);
    // Huge size wins over the extreme position: the result is the whole desktop.
    QTest::newRow("everything at its extreme")
        << Screen << Huge << Lowest << Huge << Huge << QRect(0, 0, 1280, 800);

    // Two screens side by side, the left one at negative coordinates.
    const QRect twoScreens(-1920, 0, 3200, 1080);
    // Negative coordinates are valid desktop space: a window inside the union of both screens is
    // kept.
    QTest::newRow("two screens: spanning both")
        << twoScreens << -1900 << 10 << 3000 << 1000 << QRect(-1900, 10, 3000, 1000);
    // Clamping uses the desktop's own origin, -1920, not 0.
    QTest::newRow("two screens: huge") << twoScreens << 0 << 0 << Huge << Huge << QRect(-1920, 0, 3200, 1080);

    // No screen known (nothing to measure against): only the numbers are kept sane.
    QTest::newRow("no desktop: sane") << QRect() << 250 << 150 << 500 << 400 << QRect(250, 150, 500, 400);
    // Without a desktop the zero size still falls back to FormSize.
    QTest::newRow("no desktop: zero") << QRect() << 250 << 150 << 0 << 0 << QRect(250, 150, 431, 334);
    // Left is pulled back to Huge - 500 so that right, Huge - 1, still fits in an int.
    QTest::newRow("no desktop: far right")
        << QRect() << Huge << Huge << 500 << 400 << QRect(Huge - 500, Huge - 400, 500, 400);
}

void TestWindowBounds::fit()
{
    QFETCH(QRect, desktop);
    QFETCH(int, left);
    QFETCH(int, top);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QRect, fitted);

    // Argument order: stored position and size first, then the desktop, then the fallback size.
    const QRect result = fitToDesktop(left, top, width, height, desktop, FormSize);
    QCOMPARE(result, fitted);
    // Every edge is a number that can be computed with.
    QVERIFY(qint64(result.left()) + result.width() - 1 == qint64(result.right()));
    QVERIFY(qint64(result.top()) + result.height() - 1 == qint64(result.bottom()));
}

void TestWindowBounds::keptOnScreens_data()
{
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("bounds");
    QTest::addColumn<int>("titleHeight");
    QTest::addColumn<QRect>("kept");

    // Screen lists are in the order they are passed to keptOnScreens.
    const QList<QRect> one {Screen};
    // A second monitor to the right of the first, and the same two stacked.
    const QList<QRect> two {Screen, QRect(1280, 0, 1280, 800)};
    const QList<QRect> stacked {Screen, QRect(0, 800, 1280, 800)};

    QTest::newRow("on the screen") << one << QRect(250, 150, 500, 400) << 24 << QRect(250, 150, 500, 400);
    // 150 of 450 pixels show (1130 to 1279), exactly a third, so the window stays.
    QTest::newRow("a third shows") << one << QRect(1280 - 150, 150, 450, 400) << 24
                                   << QRect(1280 - 150, 150, 450, 400);
    // 149 pixels are less than a third, so the window is moved fully onto the screen: 1280 - 450 =
    // 830.
    QTest::newRow("a pixel less than a third shows")
        << one << QRect(1280 - 149, 150, 450, 400) << 24 << QRect(830, 150, 450, 400);
    // Only 6 pixels show, so x becomes 1280 - 500 = 780.
    QTest::newRow("a sliver left of a gone monitor")
        << one << QRect(1274, 100, 500, 400) << 24 << QRect(780, 100, 500, 400);
    // Only 7 rows show, so y becomes 800 - 400 = 400.
    QTest::newRow("a sliver above a gone monitor")
        << one << QRect(300, 793, 500, 400) << 24 << QRect(300, 400, 500, 400);
    QTest::newRow("on the second monitor while it is there")
        << two << QRect(1274, 100, 500, 400) << 24 << QRect(1274, 100, 500, 400);
    QTest::newRow("across two stacked monitors")
        << stacked << QRect(300, 700, 500, 400) << 24 << QRect(300, 700, 500, 400);
    // At -30 the 24-pixel title bar is wholly above the screen, so top becomes 0; at -16 eight
    // rows of it show and the window stays.
    QTest::newRow("title bar above the screen")
        << one << QRect(300, -30, 500, 400) << 24 << QRect(300, 0, 500, 400);
    QTest::newRow("title bar partly above the screen")
        << one << QRect(300, -16, 500, 400) << 24 << QRect(300, -16, 500, 400);
    // With a title height of 0 the title bar is not checked and the window stays.
    QTest::newRow("title bar height not known")
        << one << QRect(300, -30, 500, 400) << 0 << QRect(300, -30, 500, 400);
    // Moved onto the second monitor, flush with its right and bottom edges: 2560 - 400 = 2160 and
    // 800 - 300 = 500.
    QTest::newRow("off every screen, to the right")
        << two << QRect(5000, 3000, 400, 300) << 24 << QRect(2160, 500, 400, 300);
    QTest::newRow("off every screen, to the left")
        << two << QRect(-900, 100, 400, 300) << 24 << QRect(0, 100, 400, 300);
    // Clamped to the target screen's size and placed at its origin.
    QTest::newRow("larger than the screen it goes to")
        << one << QRect(1200, 700, 1500, 900) << 24 << QRect(0, 0, 1280, 800);
    // A duplicated screen does not double the visible part; 149 pixels still fall short of a
    // third.
    QTest::newRow("mirrored screens count once")
        << QList<QRect> {Screen, Screen} << QRect(1280 - 149, 150, 450, 400) << 24
        << QRect(830, 150, 450, 400);
    // With no screens nothing can be measured, so the bounds come back unchanged.
    QTest::newRow("no screen known") << QList<QRect> {} << QRect(5000, 3000, 400, 300) << 24
                                     << QRect(5000, 3000, 400, 300);
}

void TestWindowBounds::keptOnScreens()
{
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, bounds);
    QFETCH(int, titleHeight);
    QFETCH(QRect, kept);

    // The leading :: selects the free function, which the slot of the same name would otherwise
    // hide.
    QCOMPARE(::keptOnScreens(bounds, screens, titleHeight), kept);
}

QTEST_APPLESS_MAIN(TestWindowBounds)
#include "tst_windowbounds.moc"
