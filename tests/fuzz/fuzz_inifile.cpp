// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers
// Settings files are input the user (or anything else) may have edited: reading
// any bytes must not crash, and what the program writes must read back the same.
#include "core/IniFile.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    IniFile ini(QStringLiteral("/nonexistent/fuzz.ini"), bytes);
    for (const char *section : {"Window", "HotKey", "ConfigWindow"}) {
        for (const char *key : {"Height", "Width", "vk", "Used", "fsModifiers"}) {
            ini.readInteger(section, key, 7);
            ini.readBool(section, key, true);
        }
    }
    ini.writeInteger("Window", "Height", -5);
    ini.writeBool("HotKey", "Used", true);
    const QByteArray written = ini.contents();
    const IniFile again(QStringLiteral("/nonexistent/fuzz.ini"), written);
    if (again.contents() != written || again.readInteger("Window", "Height", 0) != -5
        || !again.readBool("HotKey", "Used", false))
        std::abort();
    int value = 0;
    IniFile::parseInteger(bytes.left(16), &value);
    return 0;
}
