// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/FolderNames.h"

#include <QDirIterator>

bool FolderNames::matchWildcard(QStringView name, QStringView head, QStringView tail)
{
    // The length check keeps head and tail from sharing characters: "ab" does not match head "ab"
    // with tail "b".
    return name.size() >= head.size() + tail.size() && name.startsWith(head, Qt::CaseInsensitive)
        && name.endsWith(tail, Qt::CaseInsensitive);
}

QStringList FolderNames::entries(const QString &folder, QDir::Filters filters,
                                 const std::function<bool(const QString &)> &wanted)
{
    QStringList names;
    // QDirIterator lists no '.'/'..' filtering beyond filters and yields entries in no set order.
    for (QDirIterator it(folder, filters); it.hasNext();) {
        QString name = it.nextFileInfo().fileName();
        if (wanted(name))
            names.append(std::move(name));
    }
    // Sorted after filtering; the comparison is by code unit and case-sensitive.
    names.sort();
    return names;
}
