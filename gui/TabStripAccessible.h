// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#pragma once

#include <QAccessibleWidget>
#include <QByteArray>
#include <QHash>
#include <QList>

class TabStrip;

// What assistive technology (a screen reader, through AT-SPI) sees of a TabStrip:
// a page tab list whose children are its tabs, one page tab per tab, in list
// order. A tab child stands for a place in the list: after a move, a deletion or
// an insertion the children keep their places and tell of their new names.
//
// A child has the tab's name as shown (without the accelerator's "&"), the
// accelerator, its place on the screen, the selected state for the selected tab,
// and the focused state for the selected tab while the strip has the focus. Its
// press action chooses the tab as a click does.
class TabStripAccessible : public QAccessibleWidget
{
public:
    explicit TabStripAccessible(TabStrip *strip);
    ~TabStripAccessible() override;

    // The factory for QAccessible::installFactory; installs itself once.
    static void install();
    // Whether anyone hears the events: a platform bridge that is active (a
    // screen reader runs), or an update handler that was installed.
    static bool listening();

    // Tells assistive technology what changed between an earlier state of the
    // strip's list and the present one: names, order and number of the tabs,
    // the selection, and the focused tab.
    static void announce(TabStrip *strip, const QList<QByteArray> &oldNames, int oldCurrent);
    // The strip took the focus: the focus is on its selected tab.
    static void announceFocus(TabStrip *strip);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    TabStrip *strip() const;
    // Forgets the children at count and beyond (tabs deleted).
    void dropChildrenFrom(int count);

    mutable QHash<int, QAccessible::Id> m_children;
};
