// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// An in-memory settings file of [sections] and name=value lines.
//
// Opening reads the whole file (a missing file gives an empty object); reads and
// writes act on the copy in memory; updateFile() writes the whole copy back.
// Section and key names are matched without regard to ASCII letter case, and the
// last occurrence of a name is the one found.
class IniFile
{
public:
    // Throws Failure("cannot be opened") when the file exists but cannot be read.
    explicit IniFile(const QString &fileName);
    // An object read from the given bytes instead of the file (fileName is
    // still where updateFile() writes).
    IniFile(const QString &fileName, const QByteArray &contents);

    QString fileName() const { return m_fileName; }

    // Decimal with an optional sign, or hexadecimal after $, x, X, 0x or 0X taken
    // as a 32-bit pattern; anything else gives the default.
    int readInteger(const QByteArray &section, const QByteArray &key, int defaultValue) const;
    bool readBool(const QByteArray &section, const QByteArray &key, bool defaultValue) const;

    void writeInteger(const QByteArray &section, const QByteArray &key, int value);
    void writeBool(const QByteArray &section, const QByteArray &key, bool value);
    void writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value);

    // The file as updateFile() writes it.
    QByteArray contents() const;
    // Replaces the file atomically. Throws Failure("cannot be created") or the
    // write error; the previous file then stays as it was.
    void updateFile() const;

    // The integer conversion used by readInteger; false when text is not a number.
    static bool parseInteger(const QByteArray &text, int *value);

private:
    struct Section
    {
        QByteArray name;
        QList<QByteArray> lines;
    };

    const Section *findSection(const QByteArray &name) const;
    Section *findSection(const QByteArray &name);
    static int findKey(const Section &section, const QByteArray &key);
    bool readValue(const QByteArray &section, const QByteArray &key, QByteArray *value) const;
    void parse(const QByteArray &bytes);

    QString m_fileName;
    QList<Section> m_sections;
};
