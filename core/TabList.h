// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QByteArray>
#include <QList>
#include <functional>

// The names of a tab strip and its selection, without any drawing.
//
// List changes move the selection only by these rules and never count as the user
// choosing a tab: adding to an empty list selects the new tab; deleting the selected
// tab leaves no tab selected (-1); deleting or inserting before the selection shifts
// it so that the same tab stays selected; everything else leaves it alone.
//
// A bad index throws Failure with the tab strip's list error and changes nothing.
class TabList
{
public:
    int count() const { return int(m_names.size()); }
    const QList<QByteArray> &names() const { return m_names; }

    QByteArray at(int index) const;
    void replace(int index, const QByteArray &name);
    void add(const QByteArray &name);
    // Adds every name at the end, as add() one by one would, with one change call.
    void append(const QList<QByteArray> &names);
    void insert(int index, const QByteArray &name);
    void remove(int index);
    // Takes the name at from out and puts it back so that it stands at to.
    void move(int from, int to);
    void clear();

    int currentIndex() const { return m_current; }
    // Selection by the user (mouse, keys); the strip raises its events around it.
    void setCurrentIndex(int index);

    enum class Change {
        Names, // names added, removed, replaced or moved (the selection may follow)
        Selection, // only the selection
    };
    // Called after every change of names or selection (for repainting). Only
    // watches: a view may listen to a list it cannot change.
    void setChangeListener(std::function<void(Change)> listener) const { m_listener = std::move(listener); }

    static QString readErrorMessage(int index);
    static QString deleteErrorMessage(int index);

private:
    void checkIndex(int index) const;
    void notify(Change change) const;

    QList<QByteArray> m_names;
    int m_current = -1;
    mutable std::function<void(Change)> m_listener;
};
