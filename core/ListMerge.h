// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>

// The three-way merge of the tab list with a list another program (a sync
// tool carrying another machine's list) wrote. Pure: no files, no Qt beyond
// containers.
//
// base is the list this copy last read or wrote, ours the tabs now (with the
// names still waiting for their notes), theirs the list file now. Names are
// unique in base and ours; a name theirs lists twice counts where it first stands.
// - A name theirs added (not in base) joins, unless it was removed here in
//   this run (removedHere): a stale list does not bring a deleted tab back.
// - A name theirs deleted (in base, not in theirs) leaves, unless it is in
//   keep (its note was edited here since: our change wins, nothing is lost).
// - A rename is a deletion and an addition: the note file under the new name
//   carries the text, the old tab leaves unless edited here, and then both stay.
// - Order: when ours kept base's order, theirs' order is taken; when ours was
//   reordered, ours wins. A name only one side has stands after the nearest
//   name before it on that side (at the end when it was last there).
namespace ListMerge {

struct Result
{
    QList<QByteArray> names; // the merged list
    QList<QByteArray> added; // names theirs brought, in list order
    QList<QByteArray> removed; // names of ours that theirs deleted
    bool changed = false; // names differs from ours (names or order)
};

Result merge(const QList<QByteArray> &base, const QList<QByteArray> &ours, const QList<QByteArray> &theirs,
             const QSet<QByteArray> &keep = {}, const QSet<QByteArray> &removedHere = {});

// primary, with every name of secondary it lacks placed after the nearest
// name before it in secondary that the result holds (at the start when none),
// or at the end when no name after it in secondary is in the result.
QList<QByteArray> weave(const QList<QByteArray> &primary, const QList<QByteArray> &secondary);

} // namespace ListMerge
