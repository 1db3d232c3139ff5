#include "TrayHostWatcher.h"

#include "kit/X11Connection.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <cstdlib>

namespace velora::kit {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
// The name each host owns while it runs: the prefix followed by its own part.
const QString hostNamePrefix = QStringLiteral("org.kde.StatusNotifierHost-");
const char* const traySelectionName = "_NET_SYSTEM_TRAY_S0";

// Adds to what this connection already hears of the window; false when the window is gone.
bool listenTo(xcb_connection_t* connection, xcb_window_t window, std::uint32_t events)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!attributes)
        return false;
    const std::uint32_t mask = attributes->your_event_mask | events;
    const bool already = mask == attributes->your_event_mask;
    std::free(attributes);
    if (already)
        return true;
    xcb_generic_error_t* error =
        xcb_request_check(connection, xcb_change_window_attributes_checked(connection, window, XCB_CW_EVENT_MASK, &mask));
    std::free(error);
    return !error;
}

} // namespace

TrayHostWatcher::TrayHostWatcher(QDBusConnection bus, QObject* parent) : QObject(parent), bus_(std::move(bus))
{
    if (bus_.isConnected()) {
        auto* owner = new QDBusServiceWatcher(watcherService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, &TrayHostWatcher::askWatcher);
        for (const char* signal : {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"})
            bus_.connect(watcherService, watcherPath, watcherService, QLatin1String(signal), this,
                         SLOT(askWatcher()));
        // Some watchers never say that a host left; its name going is heard here instead. Only
        // the hosts' own names are followed: every other program that comes and goes on the bus
        // is no news, and must not wake the window's thread.
        hostNames_ = new QDBusServiceWatcher(this);
        hostNames_->setConnection(bus_);
        hostNames_->setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
        connect(hostNames_, &QDBusServiceWatcher::serviceUnregistered, this, &TrayHostWatcher::askWatcher);
        askWatcher();
    } else {
        hostKnown_ = true;
    }
    x11_ = x11::connection();
    if (!x11_)
        return;
    traySelection_ = x11::atom(x11_, traySelectionName);
    manager_ = x11::atom(x11_, "MANAGER");
    // A tray that starts announces itself to the root window's structure listeners.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(x11_)).data;
    listenTo(x11_, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    QCoreApplication::instance()->installNativeEventFilter(this);
    findTrayOwner();
}

TrayHostWatcher::~TrayHostWatcher() = default;

void TrayHostWatcher::followHostNames()
{
    auto list = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                               QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListNames"));
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(list, 2000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        if (reply.type() != QDBusMessage::ReplyMessage)
            return;
        QStringList hosts;
        for (const QString& name : reply.arguments().value(0).toStringList())
            if (name.startsWith(hostNamePrefix))
                hosts << name;
        hosts.sort();
        if (hosts == hostNames_->watchedServices())
            return;
        hostNames_->setWatchedServices(hosts);
        // A host that went before its name was followed is told by the watcher, now asked after.
        askWatcher();
    });
}

void TrayHostWatcher::askWatcher()
{
    if (asking_) {
        askAgain_ = true;
        return;
    }
    asking_ = true;
    auto get = QDBusMessage::createMethodCall(watcherService, watcherPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                              QStringLiteral("Get"));
    get << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    // An absent watcher is an error from the bus at once, not a service it starts.
    get.setAutoStartService(false);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(get, 2000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusMessage reply = call->reply();
        watcherAnswered(reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                        && reply.arguments().constFirst().value<QDBusVariant>().variant().toBool());
    });
}

void TrayHostWatcher::watcherAnswered(bool registered)
{
    asking_ = false;
    const bool news = !hostKnown_ || registered != hostRegistered_;
    hostKnown_ = true;
    hostRegistered_ = registered;
    if (registered)
        followHostNames();
    else
        hostNames_->setWatchedServices({});
    if (askAgain_) {
        askAgain_ = false;
        askWatcher();
    }
    if (news)
        emit changed();
}

bool TrayHostWatcher::findTrayOwner()
{
    xcb_window_t owner = x11::selectionOwner(x11_, traySelectionName);
    // Its end is heard as the owner window's destruction.
    if (owner != XCB_WINDOW_NONE && !listenTo(x11_, owner, XCB_EVENT_MASK_STRUCTURE_NOTIFY))
        owner = XCB_WINDOW_NONE;
    if (owner == trayOwner_)
        return false;
    trayOwner_ = owner;
    return true;
}

bool TrayHostWatcher::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const std::uint8_t type = event->response_type & 0x7f;
    bool relevant = false;
    if (type == XCB_CLIENT_MESSAGE) {
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        relevant = client->type == manager_ && client->format == 32 && client->data.data32[1] == traySelection_;
    } else if (type == XCB_DESTROY_NOTIFY) {
        relevant = trayOwner_ && static_cast<const xcb_destroy_notify_event_t*>(message)->window == trayOwner_;
    }
    // Answered after Qt has handled the event, not inside its dispatch.
    if (relevant)
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (findTrayOwner())
                    emit changed();
            },
            Qt::QueuedConnection);
    return false;
}

} // namespace velora::kit
