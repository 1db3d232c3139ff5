/*
 * Publishes a tray icon as a D-Bus object and announces it to the desktop's watcher. The
 * constructor opens a connection, takes a service name, exports the object and registers it, then
 * registers again whenever the watcher gets a new owner. A new image or status is stored first and
 * signalled afterwards, so a host that reads the property on the signal finds the new value. Calls
 * from hosts arrive in the capitalised slots, which bring the point onto a screen before using it.
 */
#include "StatusNotifierItem.h"

#include "kit/DBusMenu.h"
#include "kit/Menu.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QScreen>
#include <QtEndian>
#include <atomic>
#include <limits>

namespace velora::kit {

namespace {
const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString exportedMenuPath = QStringLiteral("/MenuBar");
// What hosts take for "no exported menu".
const QString noMenuPath = QStringLiteral("/NO_DBUSMENU");
} // namespace

// The order of the fields is the order on the wire, so the reading operator below must match it.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.data;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap)
{
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.data;
    argument.endStructure();
    return argument;
}

// The pixmap list inside is written with the pixmap operator above, so that type has to be
// registered with D-Bus as well.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument << toolTip.iconName << toolTip.pixmaps << toolTip.title << toolTip.text;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip)
{
    argument.beginStructure();
    argument >> toolTip.iconName >> toolTip.pixmaps >> toolTip.title >> toolTip.text;
    argument.endStructure();
    return argument;
}

namespace {

// The first item of process 4321 gets a name ending in 4321-1, the next one 4321-2. The number
// keeps names apart within a process, the process id between processes.
QString nextServiceName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(QCoreApplication::applicationPid()).arg(++counter);
}

} // namespace

// The service name also names the connection, which gives each item a connection of its own;
// several items can then export the same object path. Since bus_ is built from serviceName_, the
// name must be declared first in the class.
StatusNotifierItem::StatusNotifierItem(QDBusConnection::BusType bus, ActivateHandler onActivate)
    : serviceName_(nextServiceName()), bus_(QDBusConnection::connectToBus(bus, serviceName_)),
      onActivate_(std::move(onActivate))
{
    // Must precede the export: Qt can only send properties of custom types that are registered.
    qDBusRegisterMetaType<StatusNotifierPixmap>();
    qDBusRegisterMetaType<QList<StatusNotifierPixmap>>();
    qDBusRegisterMetaType<StatusNotifierToolTip>();

    // The chain stops at the first step that fails, and the item then stays unregistered, without
    // a watcher.
    registered_ = bus_.isConnected() && bus_.registerService(serviceName_)
                  && bus_.registerObject(itemPath, this,
                                         QDBusConnection::ExportAllProperties | QDBusConnection::ExportAllSlots
                                             | QDBusConnection::ExportAllSignals);
    if (!registered_)
        return;
    watcher_ = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& newOwner) {
                // An empty new owner means the watcher has left, so there is nothing to register
                // with.
                if (!newOwner.isEmpty())
                    registerWithWatcher();
            });
    // The watcher object reports changes only, so one that is already running needs this direct
    // call.
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    if (registered_) {
        bus_.unregisterObject(itemPath);
        bus_.unregisterService(serviceName_);
    }
    // Done even when registration failed, since the connection was opened under this name in
    // either case.
    QDBusConnection::disconnectFromBus(serviceName_);
}

QString StatusNotifierItem::id() const
{
    return QCoreApplication::applicationName();
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    // Hosts read the text as markup; ours is plain.
    return {QString(), {}, title(), toolTipText_.toHtmlEscaped()};
}

void StatusNotifierItem::registerWithWatcher()
{
    // Never waits: the watcher may have gone again by the time the call arrives.
    auto call = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"), watcherService,
                                               QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    bus_.send(call);
}

// Falls back to the path for no menu also when a menu is set but its export did not register.
QDBusObjectPath StatusNotifierItem::menuPath() const
{
    return QDBusObjectPath(exportedMenu_ && exportedMenu_->isRegistered() ? exportedMenuPath : noMenuPath);
}

void StatusNotifierItem::setContextMenu(Menu* menu)
{
    contextMenu_ = menu;
    // The old export must be gone before the new one is built, because both use the same object
    // path. Assigning alone would build the new one first.
    exportedMenu_.reset();
    if (menu && registered_)
        exportedMenu_ = std::make_unique<DBusMenu>(bus_, exportedMenuPath, menu);
}

void StatusNotifierItem::setActive(bool active)
{
    // Setting the same state again sends no signal to the hosts.
    if (active == active_)
        return;
    active_ = active;
    emit NewStatus(status());
}

void StatusNotifierItem::setImage(const QImage& image)
{
    pixmaps_ = pixmapsOf(image);
    emit NewIcon();
}

// Gives the pixels as 32-bit ARGB in big-endian order, four bytes each, so a 22x22 image takes
// 1936 bytes. A null image gives an empty list.
QList<StatusNotifierPixmap> StatusNotifierItem::pixmapsOf(const QImage& image)
{
    if (image.isNull())
        return {};
    // The loop below reads whole 32-bit pixels, so other formats are converted first. A pixel
    // 0xFF102030 is written as FF 10 20 30 on any machine.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap pixmap{argb.width(), argb.height(), QByteArray(argb.width() * argb.height() * 4, Qt::Uninitialized)};
    auto* out = reinterpret_cast<uchar*>(pixmap.data.data());
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x, out += 4)
            qToBigEndian(line[x], out);
    }
    return {pixmap};
}

// Finds the closest point on any screen, by the sum of the horizontal and vertical distances. On a
// single 1920x1080 screen at the origin, (2000, 1100) becomes (1919, 1079). A point already on a
// screen has distance 0 and stays as it is; without screens it is returned unchanged.
QPoint StatusNotifierItem::clampedToScreens(const QPoint& point)
{
    QPoint best = point;
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect area = screen->geometry();
        const QPoint clamped(std::clamp(point.x(), area.left(), area.right()),
                             std::clamp(point.y(), area.top(), area.bottom()));
        const qint64 distance = qint64(std::abs(clamped.x() - point.x())) + std::abs(clamped.y() - point.y());
        // On a tie the screen listed first wins.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = clamped;
        }
    }
    return best;
}

void StatusNotifierItem::Activate(int x, int y)
{
    if (onActivate_)
        onActivate_(clampedToScreens(QPoint(x, y)));
}

// Does nothing, but stays exported so that a host's call finds the method.
void StatusNotifierItem::SecondaryActivate(int, int) {}
// For hosts that ask the item to open its menu instead of drawing the exported one. It works from
// contextMenu_, so it does not depend on the export having succeeded.
void StatusNotifierItem::ContextMenu(int x, int y)
{
    if (contextMenu_)
        contextMenu_->popUp(nullptr, clampedToScreens(QPoint(x, y)), nullptr);
}
void StatusNotifierItem::Scroll(int, const QString&) {}

} // namespace velora::kit
