// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "app/AppIcon.h"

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
    QIcon icon;
    for (const int size : AppIconSizes)
        icon.addFile(QStringLiteral(":/icons/quillet-%1.png").arg(size), QSize(size, size));
    return icon;
}
