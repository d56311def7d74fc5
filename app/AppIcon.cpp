// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/AppIcon.h"

#include <QImageReader>
#include <QPixmap>
#include <QString>

// The resources are compiled into a static library. Nothing refers to their
// initialiser by itself, so the linker would drop them and every icon would
// load empty: naming it here keeps it in any program that draws the icon.
static void initResources()
{
    Q_INIT_RESOURCE(quillet);
}

QIcon appIcon()
{
    static const bool once = (initResources(), true);
    Q_UNUSED(once);
    // Read as PNG by name: QIcon::addFile would have Qt try every image
    // format plug-in on the file first (loading GIF, ICO and JPEG code for
    // nothing). Every size is drawn anyway: the window's icon hands them all
    // to the window manager.
    QIcon icon;
    for (const int size : AppIconSizes) {
        QImageReader reader(QStringLiteral(":/icons/quillet-%1.png").arg(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
