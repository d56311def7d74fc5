// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QIcon>
#include <QList>

// Sizes at which the program's picture is drawn ahead, from resources/icons/quillet.svg.
inline const QList<int> AppIconSizes = {16, 22, 24, 32, 48, 64, 128, 256};

// The program's picture for the tray and the window: one drawing per size in
// AppIconSizes, so a tray of any height gets sharp pixels without scaling an
// SVG at run time.
QIcon appIcon();
