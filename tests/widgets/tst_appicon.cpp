// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// The program's picture: every drawn size is in the resources linked into the
// program, and each one shows something (not an empty or one-colour square).
#include "app/AppIcon.h"

#include <QImage>
#include <QSet>
#include <QTest>

class AppIconTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void everySizeIsThere()
    {
        const QIcon icon = appIcon();
        QVERIFY2(!icon.isNull(), "the icon resources were not linked in");
        const QList<QSize> sizes = icon.availableSizes();
        for (const int size : AppIconSizes)
            QVERIFY2(sizes.contains(QSize(size, size)),
                     qPrintable(QStringLiteral("no %1 px drawing").arg(size)));
    }

    void eachSizeShowsAPicture_data()
    {
        QTest::addColumn<int>("size");
        for (const int size : AppIconSizes)
            QTest::addRow("%d px", size) << size;
        // A tray asks for sizes between the drawn ones too.
        QTest::addRow("20 px, scaled") << 20;
    }
    void eachSizeShowsAPicture()
    {
        QFETCH(int, size);
        const QImage image = appIcon().pixmap(size, size).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(image.size(), QSize(size, size));
        QSet<QRgb> colours;
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                colours.insert(pixel);
                if (qAlpha(pixel) == 255)
                    ++opaque;
            }
        }
        // Page, lines, border and quill: several colours, much of the square covered.
        QVERIFY2(colours.size() >= 4, qPrintable(QStringLiteral("%1 colours").arg(colours.size())));
        QVERIFY2(opaque * 3 >= size * size, qPrintable(QStringLiteral("%1 opaque pixels").arg(opaque)));
        // Corners stay see-through, so the picture sits on any panel colour.
        QCOMPARE(qAlpha(image.pixel(0, size - 1)), 0);
        QCOMPARE(qAlpha(image.pixel(size - 1, size - 1)), 0);
    }
};

QTEST_MAIN(AppIconTest)
#include "tst_appicon.moc"
