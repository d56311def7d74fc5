// SPDX-License-Identifier: GPL-3.0-or-later
// SPDX-FileCopyrightText: 2026 The Quillet developers

#include "platform/StatusNotifierItem.h"

#include "platform/DBusMenuExporter.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QImage>
#include <QtEndian>

#include <cstdio>

#include <unistd.h>

// WatcherService serves both as the bus name and as the interface name in the
// RegisterStatusNotifierItem call.
const QString StatusNotifierItem::WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString StatusNotifierItem::ItemPath = QStringLiteral("/StatusNotifierItem");
const QString StatusNotifierItem::MenuPath = QStringLiteral("/MenuBar");

namespace {
// The object on the watcher's service that RegisterStatusNotifierItem is called on.
const QString WatcherPath = QStringLiteral("/StatusNotifierWatcher");
}

// Writes (iiay): width, height, then the pixel bytes; the order must match the reader below and
// the signature hosts expect.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

// Reads in the same order as the writer; change both sides together.
const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierPixmap &pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// The nested pixmap list is marshalled through the pixmap operators above, so StatusNotifierPixmap
// must be registered with QtDBus as well, which the constructor does.
QDBusArgument &operator<<(QDBusArgument &argument, const StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, StatusNotifierToolTip &toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

// The D-Bus face of the item: org.kde.StatusNotifierItem.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // Parented to the item, the adaptor is exported with it by ExportAdaptors in start(); relaying
    // iconChanged as NewIcon tells hosts to read IconName and IconPixmap again.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem *item) : QDBusAbstractAdaptor(item), m_item(item)
    {
        connect(item, &StatusNotifierItem::iconChanged, this, &StatusNotifierItemAdaptor::NewIcon);
    }

    // Category, status and window id are fixed; the item never asks for attention.
    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return m_item->id(); }
    QString title() const { return m_item->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // empty() and noPixmaps() back the theme path, overlay and attention properties, which this
    // item never fills.
    QString empty() const { return {}; }
    QString iconName() const { return m_item->iconName(); }
    StatusNotifierPixmaps iconPixmap() const { return m_item->pixmaps(); }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    // The tool tip reuses the icon name and title, with no pictures and no text.
    StatusNotifierToolTip toolTip() const { return {m_item->iconName(), {}, m_item->title(), QString()}; }
    // With ItemIsMenu false a host sends Activate on a primary click instead of opening the menu.
    bool itemIsMenu() const { return false; }
    // The path start() exports the DBusMenuExporter on.
    QDBusObjectPath menu() const { return QDBusObjectPath(StatusNotifierItem::MenuPath); }

public Q_SLOTS:
    // Coordinates come from the host and are passed on unchanged through the item, which emits
    // them as its own signals.
    void Activate(int x, int y) { m_item->activate(QPoint(x, y)); }
    void SecondaryActivate(int x, int y) { m_item->secondaryActivate(QPoint(x, y)); }
    void ContextMenu(int x, int y) { m_item->contextMenu(QPoint(x, y)); }
    void Scroll(int delta, const QString &orientation)
    {
        // The wheel over the icon means nothing here.
        Q_UNUSED(delta);
        Q_UNUSED(orientation);
    }

Q_SIGNALS:
    // Of these only NewIcon is connected, in the constructor; the others are never emitted.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString &status);

private:
    StatusNotifierItem *m_item;
};

StatusNotifierItem::StatusNotifierItem(const QString &id, const QString &title, QObject *parent)
    : QObject(parent), m_id(id), m_title(title)
{
    // The types must be known to QtDBus before the adaptor's properties are read over the bus.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<StatusNotifierPixmaps>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();
    // Owned by the item through Qt parenting; no pointer to it is kept.
    new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenuExporter(this);
    // One item per process: the process id keeps the names of two copies apart.
    m_serviceName = QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid());
    // A named private connection, so the objects and the service name live on it and the
    // destructor can drop them all by disconnecting it.
    m_connectionName = QStringLiteral("quillet-status-notifier-item");
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Only what start() set up is undone; an item never started touches no bus.
    if (m_started) {
        QDBusConnection connection(m_connectionName);
        connection.unregisterObject(MenuPath);
        connection.unregisterObject(ItemPath);
        connection.unregisterService(m_serviceName);
        QDBusConnection::disconnectFromBus(m_connectionName);
    }
}

StatusNotifierPixmap StatusNotifierItem::pixmapOf(const QImage &image)
{
    // After conversion each pixel is one quint32 0xAARRGGBB; storing it big-endian makes the bytes
    // read A, R, G, B on any host. Example: opaque red gives FF FF 00 00, and a 2×3 image gives 24
    // bytes.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap;
    pixmap.width = argb.width();
    pixmap.height = argb.height();
    // The size is computed in qsizetype before multiplying, so width × height × 4 is not done in
    // int.
    pixmap.bytes.resize(qsizetype(argb.width()) * argb.height() * 4);
    auto *out = reinterpret_cast<quint32 *>(pixmap.bytes.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto *line = reinterpret_cast<const quint32 *>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x)
            *out++ = qToBigEndian(line[x]);
    }
    return pixmap;
}

StatusNotifierPixmaps StatusNotifierItem::pixmapsOf(const QIcon &icon)
{
    StatusNotifierPixmaps result;
    // One picture per size the icon lists; an icon that lists none gives an empty list. A pixmap
    // that comes back at another size, as on a high-density screen, is scaled to the listed size,
    // and null images are skipped.
    for (const QSize &size : icon.availableSizes()) {
        const QImage image = icon.pixmap(size).toImage();
        if (!image.isNull())
            result.append(pixmapOf(image.size() == size ? image : image.scaled(size)));
    }
    return result;
}

void StatusNotifierItem::setIcon(const QString &iconName, const QIcon &icon)
{
    m_iconName = iconName;
    m_pixmaps = pixmapsOf(icon);
    // The adaptor relays this as NewIcon, so a host reads the new pictures.
    Q_EMIT iconChanged();
}

bool StatusNotifierItem::start()
{
    // Calling start() again after success changes nothing.
    if (m_started)
        return true;
    QDBusConnection connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, m_connectionName);
    if (!connection.isConnected()) {
        // The named connection is dropped even on failure, so a later start() can make it afresh.
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    // Both objects must be exported; if either fails, m_started stays false, so the destructor
    // leaves the bus alone and start() may be tried again.
    if (!connection.registerObject(ItemPath, this, QDBusConnection::ExportAdaptors)
        || !m_menu->exportOn(connection, MenuPath)) {
        std::fprintf(stderr, "quillet: the tray item cannot be put on the session bus\n");
        QDBusConnection::disconnectFromBus(m_connectionName);
        return false;
    }
    // A host finds the item by this name; without it the connection's own
    // name still works.
    if (!connection.registerService(m_serviceName))
        m_serviceName = connection.baseService();
    // Set before watcherPresent() below, so it asks the item's own connection.
    m_started = true;
    m_watcher
        = new QDBusServiceWatcher(WatcherService, connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString &, const QString &, const QString &newOwner) {
                // An empty new owner means the watcher left; any new owner, whether a first
                // watcher or a restarted one, gets the item registered again.
                if (newOwner.isEmpty())
                    setState(State::Unregistered);
                else
                    registerWithWatcher();
            });
    // Covers a watcher already on the bus, since the service watcher reports only later changes.
    if (watcherPresent())
        registerWithWatcher();
    return true;
}

bool StatusNotifierItem::watcherPresent() const
{
    // Before start() the shared session connection is used; the question is a blocking call to the
    // bus.
    QDBusConnection connection
        = m_started ? QDBusConnection(m_connectionName) : QDBusConnection::sessionBus();
    if (!connection.isConnected() || !connection.interface())
        return false;
    return connection.interface()->isServiceRegistered(WatcherService);
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusConnection connection(m_connectionName);
    QDBusMessage call = QDBusMessage::createMethodCall(WatcherService, WatcherPath, WatcherService,
                                                       QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // Each call gets a new number. Example: two calls in a row take 1 and 2; when the answer to 1
    // arrives, m_attempt is 2 and it is ignored.
    const int attempt = ++m_attempt;
    setState(State::Pending);
    auto *pending = new QDBusPendingCallWatcher(connection.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, attempt] {
        // The call watcher is freed on every path, stale answers included.
        pending->deleteLater();
        if (attempt != m_attempt)
            return; // a newer watcher took over meanwhile
        if (pending->isError()) {
            std::fprintf(stderr, "quillet: the tray did not take the icon: %s\n",
                         qPrintable(pending->error().message()));
            setState(State::Unregistered);
            return;
        }
        setState(State::Registered);
    });
}

void StatusNotifierItem::setState(State state)
{
    // The counter is bumped even when the state is already Unregistered, so a pending answer
    // cannot later mark the item Registered; stateChanged is emitted only on a real change.
    if (state == State::Unregistered)
        ++m_attempt; // an answer still on its way is stale
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

// These three forward the adaptor's slots as the item's signals, so users of the item never touch
// the adaptor.
void StatusNotifierItem::activate(const QPoint &at)
{
    Q_EMIT activated(at);
}

void StatusNotifierItem::secondaryActivate(const QPoint &at)
{
    Q_EMIT secondaryActivated(at);
}

void StatusNotifierItem::contextMenu(const QPoint &at)
{
    Q_EMIT contextMenuRequested(at);
}

#include "StatusNotifierItem.moc"
