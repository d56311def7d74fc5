// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/IniFile.h"

#include "core/Failure.h"
#include "core/LineList.h"

#include <QFileInfo>

namespace {

bool isBlank(char c)
{
    // Spaces and every control byte count as blank, so tabs and stray CRs are trimmed. The cast
    // keeps bytes of 128 and above, which UTF-8 characters use, from counting as blank.
    return static_cast<unsigned char>(c) <= 32;
}

QByteArray stripped(const QByteArray &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text.at(begin)))
        ++begin;
    while (end > begin && isBlank(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// Upper-cases ASCII letters only, so bytes of multi-byte characters stay as they are.
QByteArray folded(const QByteArray &text)
{
    QByteArray out = text;
    for (char &c : out) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    }
    return out;
}

bool sameName(const QByteArray &a, const QByteArray &b)
{
    // Sizes are compared first, so names of different length skip both folded copies.
    return a.size() == b.size() && folded(a) == folded(b);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

IniFile::IniFile(const QString &fileName) : m_fileName(fileName)
{
    if (QFileInfo::exists(fileName))
        parse(LineList::readFile(fileName));
}

IniFile::IniFile(const QString &fileName, const QByteArray &contents) : m_fileName(fileName)
{
    parse(contents);
}

void IniFile::parse(const QByteArray &bytes)
{
    // Lines before the first section header belong nowhere and are dropped. Blank lines and lines
    // starting with ';' are dropped too, so contents() never writes them back.
    Section *current = nullptr;
    const LineList lines = LineList::fromText(bytes);
    for (const QByteArray &raw : lines.lines()) {
        const QByteArray line = stripped(raw);
        if (line.isEmpty() || line.startsWith(';'))
            continue;
        // "[ Main ]" gives section "Main". A repeated header makes a second section, which
        // findSection then finds first.
        if (line.startsWith('[') && line.endsWith(']') && line.size() >= 2) {
            m_sections.append(Section {stripped(line.mid(1, line.size() - 2)), {}});
            // current is taken after the append, because appending can move the sections already
            // held.
            current = &m_sections.last();
            continue;
        }
        if (!current)
            continue;
        const qsizetype eq = line.indexOf('=');
        // A line without '=' is kept as it stands; findKey never matches it.
        if (eq < 0)
            current->lines.append(line);
        else
            current->lines.append(stripped(line.left(eq)) + '=' + stripped(line.mid(eq + 1)));
    }
}

const IniFile::Section *IniFile::findSection(const QByteArray &name) const
{
    // Searched from the end, so the last of duplicate sections wins.
    for (qsizetype i = m_sections.size() - 1; i >= 0; --i) {
        if (sameName(m_sections.at(i).name, name))
            return &m_sections.at(i);
    }
    return nullptr;
}

IniFile::Section *IniFile::findSection(const QByteArray &name)
{
    return const_cast<Section *>(std::as_const(*this).findSection(name));
}

int IniFile::findKey(const Section &section, const QByteArray &key)
{
    // Searched from the end, so the last of duplicate keys in a section wins.
    for (qsizetype i = section.lines.size() - 1; i >= 0; --i) {
        const QByteArray &line = section.lines.at(i);
        const qsizetype eq = line.indexOf('=');
        if (eq >= 0 && sameName(line.left(eq), key))
            return int(i);
    }
    return -1;
}

bool IniFile::readValue(const QByteArray &section, const QByteArray &key, QByteArray *value) const
{
    const Section *s = findSection(section);
    if (!s)
        return false;
    const int i = findKey(*s, key);
    if (i < 0)
        return false;
    const QByteArray &line = s->lines.at(i);
    *value = line.mid(line.indexOf('=') + 1);
    return true;
}

bool IniFile::parseInteger(const QByteArray &text, int *value)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    if (n == 0)
        return false;
    // Hexadecimal: $, x, X, 0x or 0X, then hex digits, taken as a 32-bit pattern.
    qsizetype hexStart = -1;
    // Example: "$ff" gives 255, and "0xFFFFFFFF" gives -1 through the 32-bit pattern. A lone "x"
    // or "0x" has no digits and fails at the next check.
    if (text.at(0) == '$' || text.at(0) == 'x' || text.at(0) == 'X')
        hexStart = 1;
    else if (n >= 2 && text.at(0) == '0' && (text.at(1) == 'x' || text.at(1) == 'X'))
        hexStart = 2;
    if (hexStart >= 0) {
        if (hexStart >= n)
            return false;
        quint64 v = 0;
        for (i = hexStart; i < n; ++i) {
            const int d = hexDigit(text.at(i));
            if (d < 0)
                return false;
            v = v * 16 + quint64(d);
            // Checked after each digit, so an overlong value fails before the quint64 could wrap.
            if (v > 0xFFFFFFFFull)
                return false;
        }
        *value = int(quint32(v));
        return true;
    }
    bool negative = false;
    if (text.at(0) == '+' || text.at(0) == '-') {
        negative = text.at(0) == '-';
        i = 1;
        if (i >= n)
            return false;
    }
    qint64 v = 0;
    for (; i < n; ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + (c - '0');
        // The bound is one past INT_MAX so that "-2147483648" passes. A positive 2147483648 is
        // rejected after the sign is applied.
        if (v > 2147483648LL)
            return false;
    }
    if (negative)
        v = -v;
    if (v > 2147483647LL)
        return false;
    *value = int(v);
    return true;
}

int IniFile::readInteger(const QByteArray &section, const QByteArray &key, int defaultValue) const
{
    QByteArray text;
    int value = 0;
    // A missing key and a value that is not a number both give defaultValue.
    if (readValue(section, key, &text) && parseInteger(text, &value))
        return value;
    return defaultValue;
}

bool IniFile::readBool(const QByteArray &section, const QByteArray &key, bool defaultValue) const
{
    // Any nonzero integer is true. A word such as "true" is not a number and gives the default.
    return readInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void IniFile::writeString(const QByteArray &section, const QByteArray &key, const QByteArray &value)
{
    Section *s = findSection(section);
    if (!s) {
        // A new section goes at the end, with its name spelled as given.
        m_sections.append(Section {section, {}});
        s = &m_sections.last();
    }
    // Key and value are not stripped here. An existing key keeps its place, but its line is
    // replaced whole, so the key takes the spelling given now.
    const QByteArray line = key + '=' + value;
    const int i = findKey(*s, key);
    if (i >= 0)
        s->lines[i] = line;
    else
        s->lines.append(line);
}

void IniFile::writeInteger(const QByteArray &section, const QByteArray &key, int value)
{
    writeString(section, key, QByteArray::number(value));
}

void IniFile::writeBool(const QByteArray &section, const QByteArray &key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

QByteArray IniFile::contents() const
{
    LineList out;
    for (const Section &s : m_sections) {
        // Each section is followed by an empty line, and LineList::text ends every line with CR
        // LF: "[A]\r\nk=1\r\n\r\n".
        out.append('[' + s.name + ']');
        for (const QByteArray &line : s.lines)
            out.append(line);
        out.append(QByteArray());
    }
    return out.text();
}

void IniFile::updateFile() const
{
    // LineList::writeFile commits a one-file FileBatch and throws its first failure.
    LineList::writeFile(m_fileName, contents());
}
