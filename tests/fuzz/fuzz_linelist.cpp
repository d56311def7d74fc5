// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Note files and the tab list may hold any bytes: splitting must not crash, and
// a saved text must load back to exactly what was saved.
#include "core/LineList.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const LineList lines = LineList::fromText(bytes);
    const QByteArray saved = lines.text();
    for (const QByteArray &line : lines.lines()) {
        if (line.contains('\r') || line.contains('\n') || line.contains('\0'))
            std::abort();
    }
    if (LineList::fromText(saved).text() != saved)
        std::abort();
    if (LineList::normalized(bytes) != saved)
        std::abort();
    return 0;
}
