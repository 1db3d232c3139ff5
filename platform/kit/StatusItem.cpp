#include "StatusItem.h"

#include "foundation/Console.h"
#include "foundation/Milestone.h"
#include "kit/EventTime.h"
#include "kit/Menu.h"
#include "kit/StatusNotifierItem.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>

namespace velora::kit {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

// Asks the watcher only once the bus says it has an owner, so an absent watcher costs nothing.
bool hostRegistered(const QDBusConnection& bus)
{
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(watcherService))
        return false;
    auto get = QDBusMessage::createMethodCall(watcherService, QStringLiteral("/StatusNotifierWatcher"),
                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, 2000);
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
           && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
}

QIcon iconOf(const QImage& image)
{
    if (!image.isNull())
        return QIcon(QPixmap::fromImage(image));
    // An embedded icon needs something to draw.
    QPixmap blank(22, 22);
    blank.fill(Qt::transparent);
    return QIcon(blank);
}

} // namespace

StatusItem::StatusItem(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (hostRegistered(bus)) {
        notifierItem_ = std::make_unique<StatusNotifierItem>(
            bus, [this](const QPoint& point) { send(StatusItemEvent::Type::Activate, point); });
        if (notifierItem_->isRegistered()) {
            backend_ = Backend::StatusNotifier;
            milestone("tray");
            return;
        }
        notifierItem_.reset();
    }
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        backend_ = Backend::SystemTray;
        trayIcon_ = std::make_unique<QSystemTrayIcon>(iconOf(image_));
        connect(trayIcon_.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                send(StatusItemEvent::Type::LeftMouseDown, QCursor::pos());
        });
        trayIcon_->show();
        milestone("tray");
        return;
    }
    console(QStringLiteral("Status item: no tray host on this desktop, the item is not shown"));
}

StatusItem::~StatusItem()
{
    events_.onCompleted();
}

void StatusItem::setVisible(bool visible)
{
    visible_ = visible;
    if (notifierItem_)
        notifierItem_->setActive(visible);
    if (trayIcon_)
        trayIcon_->setVisible(visible);
}

void StatusItem::setImage(const QImage& image)
{
    image_ = image;
    if (notifierItem_)
        notifierItem_->setImage(image);
    if (trayIcon_)
        trayIcon_->setIcon(iconOf(image));
}

void StatusItem::setToolTip(const QString& text)
{
    toolTip_ = text;
    if (notifierItem_)
        notifierItem_->setToolTipText(text);
    if (trayIcon_)
        trayIcon_->setToolTip(text.toHtmlEscaped());
}

void StatusItem::setContextMenu(Menu* menu)
{
    if (notifierItem_)
        notifierItem_->setContextMenu(menu);
    if (trayIcon_)
        trayIcon_->setContextMenu(menu ? menu->qMenu() : nullptr);
}

std::optional<QRect> StatusItem::geometry() const
{
    if (trayIcon_) {
        const QRect rect = trayIcon_->geometry();
        if (rect.isValid() && !rect.isEmpty())
            return rect;
    }
    return std::nullopt;
}

QString StatusItem::serviceName() const
{
    return notifierItem_ ? notifierItem_->serviceName() : QString();
}

void StatusItem::send(StatusItemEvent::Type type, const QPoint& point)
{
    events_.onNext({type, point, eventTimeNow()});
}

} // namespace velora::kit
