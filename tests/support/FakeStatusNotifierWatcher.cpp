/*
 * Answers D-Bus calls as a status notifier watcher, through a virtual object that handles raw
 * messages itself. The constructor opens a separate bus connection, moves the object to a worker
 * thread, then claims the path and the name; from there QtDBus delivers calls to handleMessage on
 * that thread. The test reads and changes the object's state from its own thread, so what changes
 * there is atomic or under the mutex. The destructor gives up the name and closes the connection
 * before it stops the thread.
 */
#include "FakeStatusNotifierWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QThread>
#include <atomic>
#include <mutex>

namespace velora::test {

namespace {

const QString service = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString path = QStringLiteral("/StatusNotifierWatcher");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

class WatcherObject : public QDBusVirtualObject {
public:
    WatcherObject(bool hostRegistered, bool answers) : hostRegistered_(hostRegistered), answers_(answers) {}

    void setHostRegistered(bool registered) { hostRegistered_ = registered; }

    QStringList registrations() const
    {
        std::lock_guard lock(mutex_);
        return registrations_;
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.kde.StatusNotifierWatcher\">"
            "<method name=\"RegisterStatusNotifierItem\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<method name=\"RegisterStatusNotifierHost\"><arg name=\"service\" type=\"s\" direction=\"in\"/></method>"
            "<property name=\"RegisteredStatusNotifierItems\" type=\"as\" access=\"read\"/>"
            "<property name=\"IsStatusNotifierHostRegistered\" type=\"b\" access=\"read\"/>"
            "<property name=\"ProtocolVersion\" type=\"i\" access=\"read\"/>"
            "<signal name=\"StatusNotifierItemRegistered\"><arg type=\"s\"/></signal>"
            "<signal name=\"StatusNotifierHostRegistered\"/>"
            "<signal name=\"StatusNotifierHostUnregistered\"/>"
            "</interface>");
    }

    int calls() const { return calls_; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        // Counted before anything is decided, so calls left hanging and calls not handled here
        // count too.
        ++calls_;
        // True tells QtDBus that the call is taken, so it sends no error reply of its own and the
        // caller waits until its own timeout.
        if (!answers_)
            return true;
        const QString member = message.member();
        if (message.interface() == service && member == QStringLiteral("RegisterStatusNotifierItem")) {
            QString item = message.arguments().value(0).toString();
            // Some items pass only their object path; the sender is then the service.
            if (item.startsWith(QLatin1Char('/')))
                item = message.service();
            {
                // Stored before the reply goes out, so a caller whose registration has returned
                // finds it in registrations(). A sender :1.42 that passed /StatusNotifierItem is
                // stored as :1.42.
                std::lock_guard lock(mutex_);
                registrations_.append(item);
            }
            connection.send(message.createReply());
            auto registered = QDBusMessage::createSignal(path, service, QStringLiteral("StatusNotifierItemRegistered"));
            registered << item;
            connection.send(registered);
            return true;
        }
        if (message.interface() == service && member == QStringLiteral("RegisterStatusNotifierHost")) {
            connection.send(message.createReply());
            return true;
        }
        if (message.interface() == propertiesInterface && member == QStringLiteral("Get")) {
            const QVariantMap all = properties();
            // Get carries the interface name first and the property name second. A missing
            // argument gives an empty name, which ends in the unknown property error.
            const QString name = message.arguments().value(1).toString();
            if (!all.contains(name)) {
                connection.send(message.createErrorReply(QDBusError::UnknownProperty, name));
                return true;
            }
            // Get's reply has the D-Bus type variant, hence the QDBusVariant wrapper; the map that
            // GetAll returns needs none.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(all.value(name)))));
            return true;
        }
        if (message.interface() == propertiesInterface && member == QStringLiteral("GetAll")) {
            connection.send(message.createReply(QVariant::fromValue(properties())));
            return true;
        }
        return false;
    }

private:
    QVariantMap properties() const
    {
        QStringList items;
        {
            std::lock_guard lock(mutex_);
            items = registrations_;
            // An item that registers again is still one item: a, b, a is listed as a, b.
            items.removeDuplicates();
        }
        return {{QStringLiteral("RegisteredStatusNotifierItems"), items},
                {QStringLiteral("IsStatusNotifierHostRegistered"), hostRegistered_.load()},
                {QStringLiteral("ProtocolVersion"), 0}};
    }

    std::atomic<bool> hostRegistered_;
    const bool answers_;
    std::atomic<int> calls_{0};
    mutable std::mutex mutex_;
    QStringList registrations_;
};

} // namespace

struct FakeStatusNotifierWatcher::State {
    QString connectionName;
    QThread thread;
    std::unique_ptr<WatcherObject> object;
    bool ownsName = false;
};

FakeStatusNotifierWatcher::FakeStatusNotifierWatcher(bool hostRegistered, Answers answers) : state_(std::make_unique<State>())
{
    static std::atomic<int> counter{0};
    // QtDBus finds connections by name and would hand back the existing one for a repeated name,
    // so the counter gives each watcher its own.
    state_->connectionName = QStringLiteral("fake-status-notifier-watcher-%1").arg(++counter);
    QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, state_->connectionName);
    state_->object = std::make_unique<WatcherObject>(hostRegistered, answers == Answers::Always);
    state_->thread.start();
    // QtDBus delivers calls in the thread the object lives in. Left in the test's thread, the
    // object could not answer while the test blocks on a call to it.
    state_->object->moveToThread(&state_->thread);
    // The object goes first, so a client that sees the name appear can already call it; if that
    // fails, the name is not requested.
    state_->ownsName = bus.registerVirtualObject(path, state_->object.get()) && bus.registerService(service);
}

FakeStatusNotifierWatcher::~FakeStatusNotifierWatcher()
{
    {
        QDBusConnection bus(state_->connectionName);
        bus.unregisterService(service);
        bus.unregisterObject(path);
    }
    QDBusConnection::disconnectFromBus(state_->connectionName);
    // The thread must have ended before State is destroyed, as destroying a running QThread aborts
    // the program.
    state_->thread.quit();
    state_->thread.wait();
}

bool FakeStatusNotifierWatcher::ownsName() const
{
    return state_->ownsName;
}

QStringList FakeStatusNotifierWatcher::registrations() const
{
    return state_->object->registrations();
}

int FakeStatusNotifierWatcher::calls() const
{
    return state_->object->calls();
}

void FakeStatusNotifierWatcher::unregisterHost(bool announce)
{
    // Changed before the signal is sent, so a client that reads the property on hearing it gets
    // the new value.
    state_->object->setHostRegistered(false);
    if (announce)
        QDBusConnection(state_->connectionName)
            .send(QDBusMessage::createSignal(path, service, QStringLiteral("StatusNotifierHostUnregistered")));
}

void FakeStatusNotifierWatcher::registerHost()
{
    state_->object->setHostRegistered(true);
    QDBusConnection(state_->connectionName)
        .send(QDBusMessage::createSignal(path, service, QStringLiteral("StatusNotifierHostRegistered")));
}

} // namespace velora::test
