// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/ListMerge.h"

namespace ListMerge {

namespace {

// Keeps the entries of list that names holds, in list's order; a name list repeats is kept each
// time.
QList<QByteArray> onlyIn(const QList<QByteArray> &list, const QSet<QByteArray> &names)
{
    QList<QByteArray> result;
    for (const QByteArray &name : list) {
        if (names.contains(name))
            result.append(name);
    }
    return result;
}

} // namespace

QList<QByteArray> weave(const QList<QByteArray> &primary, const QList<QByteArray> &secondary)
{
    QList<QByteArray> result = primary;
    // held mirrors result's names, so each name of secondary is placed at most once, even when
    // secondary repeats it.
    QSet<QByteArray> held(primary.cbegin(), primary.cend());
    for (int i = 0; i < secondary.size(); ++i) {
        const QByteArray &name = secondary.at(i);
        if (held.contains(name))
            continue;
        // After the last name: at the end, so that a name added at the end
        // of one list stays after everything the other added too.
        bool last = true;
        // Looks ahead for any later name of secondary that result already holds. For example, with
        // primary [a,b] and secondary [a,x,b,y], x has b after it and y has nothing after it.
        for (int j = i + 1; j < secondary.size() && last; ++j)
            last = !held.contains(secondary.at(j));
        if (last) {
            result.append(name);
            held.insert(name);
            continue;
        }
        // Stays 0 when no earlier name of secondary is in result, so the name goes to the start.
        int at = 0;
        for (int j = i - 1; j >= 0; --j) {
            // Names this loop already placed are in result too. In the example above, x goes right
            // after a, giving [a,x,b], and y is appended.
            const qsizetype before = result.indexOf(secondary.at(j));
            if (before >= 0) {
                at = int(before) + 1;
                break;
            }
        }
        result.insert(at, name);
        held.insert(name);
    }
    return result;
}

Result merge(const QList<QByteArray> &base, const QList<QByteArray> &ours, const QList<QByteArray> &theirList,
             const QSet<QByteArray> &keep, const QSet<QByteArray> &removedHere)
{
    // A name listed twice counts once, where it first stands.
    QList<QByteArray> theirs;
    for (const QByteArray &name : theirList) {
        if (!theirs.contains(name))
            theirs.append(name);
    }
    const QSet<QByteArray> baseSet(base.cbegin(), base.cend());
    const QSet<QByteArray> ourSet(ours.cbegin(), ours.cend());
    const QSet<QByteArray> theirSet(theirs.cbegin(), theirs.cend());
    Result result;

    QList<QByteArray> survivors;
    for (const QByteArray &name : ours) {
        // A name leaves only when base had it, theirs dropped it, and keep lacks it; names ours
        // added since base always survive.
        if (baseSet.contains(name) && !theirSet.contains(name) && !keep.contains(name))
            result.removed.append(name);
        else
            survivors.append(name);
    }
    for (const QByteArray &name : theirs) {
        if (!baseSet.contains(name) && !ourSet.contains(name) && !removedHere.contains(name))
            result.added.append(name);
    }

    QSet<QByteArray> all(survivors.cbegin(), survivors.cend());
    for (const QByteArray &name : result.added)
        all.insert(name);
    // Theirs' order, cut down to the names the merge keeps, so a name ours deleted is not brought
    // back by weave.
    const QList<QByteArray> theirOrder = onlyIn(theirs, all);
    // Reordered here: the names both base and ours hold stand otherwise.
    const QSet<QByteArray> common = QSet<QByteArray>(survivors.cbegin(), survivors.cend()).intersect(baseSet);
    // Compares the order of the shared names only. With base [a,b,c] and survivors [b,a], [b,a]
    // differs from [a,b], so ours wins.
    const bool movedHere = onlyIn(survivors, common) != onlyIn(base, common);
    result.names = movedHere ? weave(survivors, theirOrder) : weave(theirOrder, survivors);
    // Compares the whole lists, so a change of order alone counts.
    result.changed = result.names != ours;
    return result;
}

} // namespace ListMerge
