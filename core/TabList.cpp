// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "core/TabList.h"

#include "core/Failure.h"

#include <QCoreApplication>

QString TabList::readErrorMessage(int index)
{
    return QCoreApplication::translate("TabList", "%1 番目のタブの参照に失敗しました。").arg(index);
}

QString TabList::deleteErrorMessage(int index)
{
    return QCoreApplication::translate("TabList", " %1 番目のタブの削除に失敗しました。").arg(index);
}

void TabList::checkIndex(int index) const
{
    // Every method that takes an index checks it before touching m_names, so a bad index throws
    // with the list and selection unchanged.
    if (index < 0 || index >= count())
        throw Failure(readErrorMessage(index));
}

void TabList::notify(Change change) const
{
    if (m_listener)
        m_listener(change);
}

QByteArray TabList::at(int index) const
{
    checkIndex(index);
    return m_names.at(index);
}

void TabList::replace(int index, const QByteArray &name)
{
    checkIndex(index);
    m_names[index] = name;
    notify(Change::Names);
}

void TabList::add(const QByteArray &name)
{
    insert(count(), name);
}

void TabList::append(const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return;
    // Only the first name selects, as add() would on an empty list; the rest leave the selection
    // where it is.
    if (m_names.isEmpty())
        m_current = 0;
    m_names.append(names);
    notify(Change::Names);
}

void TabList::insert(int index, const QByteArray &name)
{
    if (index < 0 || index > count())
        throw Failure(readErrorMessage(index));
    m_names.insert(index, name);
    // Inserting at or before the selection shifts it: current 2, insert at 2, current becomes 3
    // and names the same tab.
    if (m_names.size() == 1)
        m_current = 0;
    else if (m_current >= 0 && index <= m_current)
        ++m_current;
    notify(Change::Names);
}

void TabList::remove(int index)
{
    if (index < 0 || index >= count())
        throw Failure(deleteErrorMessage(index));
    m_names.removeAt(index);
    // Removing before the selection shifts it back: current 3, remove 1, current becomes 2.
    if (index == m_current)
        m_current = -1;
    else if (index < m_current)
        --m_current;
    notify(Change::Names);
}

void TabList::move(int from, int to)
{
    if (from == to)
        return;
    // Both indices are checked before the remove, so a bad to throws with nothing moved. With A B
    // C, move(0, 2) gives B C A.
    const QByteArray name = at(from);
    checkIndex(to);
    // A remove followed by an insert, with the selection rules of both.
    remove(from);
    insert(to, name);
}

void TabList::clear()
{
    m_names.clear();
    m_current = -1;
    notify(Change::Names);
}

void TabList::setCurrentIndex(int index)
{
    checkIndex(index);
    // Choosing the tab already selected notifies no one.
    if (m_current == index)
        return;
    m_current = index;
    notify(Change::Selection);
}
