// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QDir>
#include <QString>
#include <QStringList>

#include <functional>

// A folder's entries picked by name as QDir's name filters pick them, without
// the regular expression QDir compiles for each filter at each listing (these
// listings run at every start and every look).
namespace FolderNames {

// Whether name is what the filter "head*tail" matches: head, anything, tail,
// without regard to case.
bool matchWildcard(QStringView name, QStringView head, QStringView tail);

// The names of folder's entries that filters lets through and wanted accepts,
// sorted by name.
QStringList entries(const QString &folder, QDir::Filters filters,
                    const std::function<bool(const QString &)> &wanted);

} // namespace FolderNames
