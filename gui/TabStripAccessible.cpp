// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "gui/TabStripAccessible.h"

#include "gui/TabStrip.h"

#include <QPointer>
#include <QWindow>

namespace {

// One tab of the strip, by its place in the list. Valid while the strip lives and
// has a tab at that place.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    TabAccessible(TabStrip *strip, int index) : m_strip(strip), m_index(index) { }

    // The index is a place in the list, not a tab, so after deletions leave fewer tabs than this
    // place the interface reads as invalid and gives empty text and rect.
    bool isValid() const override { return m_strip && m_index < m_strip->tabs().count(); }
    // A tab has no QObject of its own, so nothing ties this interface's lifetime to an object; the
    // strip's interface deletes it by id.
    QObject *object() const override { return nullptr; }
    QWindow *window() const override { return m_strip ? m_strip->window()->windowHandle() : nullptr; }

    QAccessibleInterface *parent() const override
    {
        // The parent is whatever the installed factory gives for the strip, normally the
        // TabStripAccessible that made this tab.
        return m_strip ? QAccessible::queryAccessibleInterface(m_strip) : nullptr;
    }
    // Tabs are leaves: they have no children and no hit testing below them.
    QAccessibleInterface *child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface *) const override { return -1; }
    QAccessibleInterface *childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override
    {
        if (!isValid())
            return QString();
        switch (t) {
        case QAccessible::Name:
            return m_strip->tabText(m_index);
        case QAccessible::Accelerator:
            // The mnemonic comes back as a key sequence and is given in the platform's native text
            // form.
            return m_strip->mnemonicOf(m_index).toString(QKeySequence::NativeText);
        default:
            return QString();
        }
    }
    // Names come only from the strip; assistive technology cannot change them.
    void setText(QAccessible::Text, const QString &) override { }

    // The tab's place on the screen, cut to the strip's area; empty for a tab of
    // a row scrolled out of view.
    QRect rect() const override
    {
        if (!isValid() || !m_strip->isVisible())
            return QRect();
        // Intersecting with the strip's own rect keeps only the visible part: a tab at
        // (0,20,80,24) in a strip of (0,0,200,28) gives (0,20,80,8).
        const QRect r = m_strip->tabRect(m_index) & m_strip->rect();
        if (r.isEmpty())
            return QRect();
        // The clipped rect is in strip coordinates; mapping its corner and keeping its size gives
        // screen coordinates.
        return QRect(m_strip->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return QAccessible::PageTab; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        // An invalid tab reports only the invalid flag and none of the others.
        if (!isValid()) {
            s.invalid = true;
            return s;
        }
        s.selectable = true;
        s.focusable = true;
        // Selection follows the strip's current index; the focused state goes only to that tab and
        // only while the strip has keyboard focus, matching focusChild().
        const bool current = m_index == m_strip->tabIndex();
        s.selected = current;
        s.focused = current && m_strip->hasFocus();
        s.disabled = !m_strip->isEnabled();
        if (!m_strip->isVisible())
            s.invisible = true;
        // This uses the unclipped tab rect: a tab partly inside the strip is not offscreen, one
        // wholly outside it is.
        if (!m_strip->tabRect(m_index).intersects(m_strip->rect()))
            s.offscreen = true;
        return s;
    }

    // Only the action interface is offered; any other cast returns null.
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface *>(this);
        return nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString &actionName) override
    {
        // A press on a stale place or on a disabled strip does nothing.
        if (isValid() && actionName == pressAction() && m_strip->isEnabled())
            m_strip->chooseTab(m_index);
    }
    QStringList keyBindingsForAction(const QString &) const override { return {}; }

private:
    QPointer<TabStrip> m_strip;
    int m_index;
};

// Qt calls the factory with a class name as key; only "TabStrip" is answered, and the qobject_cast
// makes sure the object really is one. Any other key returns null.
QAccessibleInterface *createTabStripAccessible(const QString &key, QObject *object)
{
    if (key == QLatin1String("TabStrip")) {
        if (auto *strip = qobject_cast<TabStrip *>(object))
            return new TabStripAccessible(strip);
    }
    return nullptr;
}

// The update handler installed in place of the platform bridge, if any.
QAccessible::UpdateHandler installedHandler()
{
    // Qt has no getter for the update handler, so it is read by swapping in null and putting the
    // old one straight back, which leaves the installed handler as it was.
    const QAccessible::UpdateHandler handler = QAccessible::installUpdateHandler(nullptr);
    QAccessible::installUpdateHandler(handler);
    return handler;
}

// A child of -1 makes the event about the strip itself; otherwise it is about the tab at that
// place.
void send(TabStrip *strip, QAccessible::Event type, int child = -1)
{
    QAccessibleEvent event(strip, type);
    if (child >= 0)
        event.setChild(child);
    if (QAccessible::isActive()) {
        QAccessible::updateAccessibility(&event);
        return;
    }
    // Qt drops every event while no platform bridge is active, an installed
    // handler's too; such a handler (a test's, an inspection tool's) still
    // hears the strip's.
    if (const QAccessible::UpdateHandler handler = installedHandler())
        handler(&event);
}

} // namespace

TabStripAccessible::TabStripAccessible(TabStrip *strip) : QAccessibleWidget(strip, QAccessible::PageTabList)
{ }

TabStripAccessible::~TabStripAccessible()
{
    // Tab interfaces are registered with no QObject, so they go here by id together with the
    // strip's interface.
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

void TabStripAccessible::install()
{
    // The function-local static runs the lambda once, so repeated install() calls register the
    // factory once.
    static const bool installed = [] {
        QAccessible::installFactory(createTabStripAccessible);
        return true;
    }();
    Q_UNUSED(installed);
}

bool TabStripAccessible::listening()
{
    return QAccessible::isActive() || installedHandler();
}

TabStrip *TabStripAccessible::strip() const
{
    // The constructor takes only a TabStrip, so the widget can be cast back without a check.
    return static_cast<TabStrip *>(widget());
}

int TabStripAccessible::childCount() const
{
    return strip()->tabs().count();
}

QAccessibleInterface *TabStripAccessible::child(int index) const
{
    // Children are made lazily on first request and cached by place. Only the registered id is
    // kept, and the interface is reached through Qt's cache.
    if (index < 0 || index >= childCount())
        return nullptr;
    if (const QAccessible::Id id = m_children.value(index))
        return QAccessible::accessibleInterface(id);
    auto *tab = new TabAccessible(strip(), index);
    m_children.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int TabStripAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    // By address: asking for the id of an interface that is not ours would
    // register it.
    for (auto it = m_children.cbegin(); child && it != m_children.cend(); ++it) {
        if (QAccessible::accessibleInterface(it.value()) == child)
            return it.key() < childCount() ? it.key() : -1;
    }
    return -1;
}

QAccessibleInterface *TabStripAccessible::childAt(int x, int y) const
{
    // Screen coordinates are mapped into the strip; whatever index hitTest gives passes child()'s
    // range check, so an index out of range yields null.
    return child(strip()->hitTest(strip()->mapFromGlobal(QPoint(x, y))));
}

QAccessibleInterface *TabStripAccessible::focusChild() const
{
    if (!strip()->hasFocus())
        return nullptr;
    // When the current index names no tab (for example -1), the strip itself is the focus.
    if (QAccessibleInterface *tab = child(strip()->tabIndex()))
        return tab;
    return const_cast<TabStripAccessible *>(this);
}

void TabStripAccessible::dropChildrenFrom(int count)
{
    for (auto it = m_children.begin(); it != m_children.end();) {
        if (it.key() >= count) {
            QAccessible::deleteAccessibleInterface(it.value());
            // erase returns the next entry, so the iterator only advances on the else branch.
            it = m_children.erase(it);
        } else {
            ++it;
        }
    }
}

void TabStripAccessible::announce(TabStrip *strip, const QList<QByteArray> &oldNames, int oldCurrent)
{
    // With no listener, nothing is computed or sent.
    if (!listening())
        return;
    const QList<QByteArray> &names = strip->tabs().names();
    const int count = int(names.size());
    const int oldCount = int(oldNames.size());
    const int current = strip->tabIndex();

    if (names != oldNames) {
        // Stale children are dropped before any event goes out, so a listener that queries in
        // response finds no tab past the new count. This is skipped when the strip's interface is
        // not a TabStripAccessible.
        if (count < oldCount) {
            if (auto *iface
                = dynamic_cast<TabStripAccessible *>(QAccessible::queryAccessibleInterface(strip)))
                iface->dropChildrenFrom(count);
        }
        int renamed = 0;
        // Places are compared over the common length. For example, old [a,b,c] and new [b,a,c]
        // gives two NameChanged and a reorder. Old [a,b] and new [a,x] gives one NameChanged only.
        // Old [a,b] and new [a,b,c] gives ObjectCreated for 2 and a reorder.
        for (int i = 0; i < qMin(count, oldCount); ++i) {
            if (names.at(i) != oldNames.at(i)) {
                send(strip, QAccessible::NameChanged, i);
                ++renamed;
            }
        }
        for (int i = oldCount; i < count; ++i)
            send(strip, QAccessible::ObjectCreated, i);
        // One name changed in place is a rename; anything else moved tabs about.
        if (count != oldCount || renamed > 1)
            send(strip, QAccessible::ObjectReorder);
    }

    if (current != oldCurrent) {
        // After a deletion the old selection's place may be gone; then no SelectionRemove is sent
        // for it.
        if (oldCurrent >= 0 && oldCurrent < count)
            send(strip, QAccessible::SelectionRemove, oldCurrent);
        if (current >= 0)
            send(strip, QAccessible::Selection, current);
        // With no tab selected, the focus is on the strip itself.
        if (strip->hasFocus())
            send(strip, QAccessible::Focus, current);
    }
}

void TabStripAccessible::announceFocus(TabStrip *strip)
{
    if (!listening() || !strip->hasFocus())
        return;
    const int current = strip->tabIndex();
    // With no current tab, no focus event is sent here.
    if (current >= 0)
        send(strip, QAccessible::Focus, current);
}
