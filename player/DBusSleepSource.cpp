/*
 * Turns one D-Bus signal into a stream of sleep reports. The factories pair the signal to match
 * with a decoder, and sleeps() builds a cold observable from them: each subscription creates its
 * own receiver, connects it to the bus and undoes both on disposal. A message travels from the bus
 * to the receiver's slot, through the decoder and, if that yields a value, on to the observer.
 */
#include "DBusSleepSource.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QObject>
#include <QVariantMap>

namespace velora {

namespace {

// Lives on the main thread, where the bus delivers signals to it.
class SignalReceiver final : public QObject {
    Q_OBJECT
public:
    SignalReceiver(DBusSleepSource::Decoder decode, rx::AnyObserver<bool> observer)
        : decode_(std::move(decode)), observer_(std::move(observer))
    {
    }

public slots:
    void deliver(const QDBusMessage& message)
    {
        // The test asks whether the decoder gave a report, not whether it is true: a decoded false
        // is passed on as a wake.
        if (const auto sleeping = decode_(message))
            observer_.onNext(*sleeping);
    }

private:
    DBusSleepSource::Decoder decode_;
    rx::AnyObserver<bool> observer_;
};

// Qt looks this text up at run time, so it must match the slot's name and parameter type.
// Connecting and disconnecting use the same text.
const char* const deliverSlot = SLOT(deliver(QDBusMessage));

std::optional<bool> firstBoolean(const QDBusMessage& message)
{
    const auto arguments = message.arguments();
    // The type is compared exactly because toBool() would also convert numbers and strings; an
    // integer 1 is ignored here.
    if (arguments.isEmpty() || arguments.first().metaType() != QMetaType::fromType<bool>())
        return std::nullopt;
    return arguments.first().toBool();
}

} // namespace

DBusSleepSource::DBusSleepSource(QDBusConnection bus, Match match, Decoder decode)
    : bus_(std::move(bus)), match_(std::move(match)), decode_(std::move(decode))
{
}

std::shared_ptr<DBusSleepSource> DBusSleepSource::systemSleep(const QDBusConnection& bus)
{
    return std::make_shared<DBusSleepSource>(bus,
                                             Match{QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                                   QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep")},
                                             firstBoolean);
}

std::shared_ptr<DBusSleepSource> DBusSleepSource::displayPower(const QDBusConnection& bus)
{
    static const QString displayConfig = QStringLiteral("org.gnome.Mutter.DisplayConfig");
    return std::make_shared<DBusSleepSource>(
        bus,
        Match{displayConfig, QStringLiteral("/org/gnome/Mutter/DisplayConfig"), QStringLiteral("org.freedesktop.DBus.Properties"),
              QStringLiteral("PropertiesChanged")},
        [](const QDBusMessage& message) -> std::optional<bool> {
            const auto arguments = message.arguments();
            if (arguments.size() < 2 || arguments.at(0).toString() != displayConfig)
                return std::nullopt;
            // The nested map arrives as a QDBusArgument still to be unpacked, which qdbus_cast
            // does.
            const auto changed = qdbus_cast<QVariantMap>(arguments.at(1));
            const auto mode = changed.constFind(QStringLiteral("PowerSaveMode"));
            bool isNumber = false;
            // A missing entry leaves isNumber false, as does a value that is not a number, so both
            // end as no report. A mode of 3 gives true and 0 gives false.
            const int value = mode == changed.constEnd() ? -1 : mode->toInt(&isNumber);
            // 0 is on; 1 to 3 are standby, suspend and off; anything else is unknown.
            if (!isNumber || value < 0 || value > 3)
                return std::nullopt;
            return value != 0;
        });
}

std::shared_ptr<DBusSleepSource> DBusSleepSource::screenSaver(const QDBusConnection& bus)
{
    return std::make_shared<DBusSleepSource>(bus,
                                             Match{QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
                                                   QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("ActiveChanged")},
                                             firstBoolean);
}

rx::Observable<bool> DBusSleepSource::sleeps() const
{
    // The lambda holds copies, so the observable stays usable after this source is destroyed.
    return rx::Observable<bool>::create([bus = bus_, match = match_, decode = decode_](rx::AnyObserver<bool> observer) {
        QDBusConnection connection(bus);
        if (!connection.isConnected())
            return rx::Disposable();
        auto* receiver = new SignalReceiver(decode, std::move(observer));
        // Done before connecting, so that the first signal already reaches the main thread. Only
        // the thread an object lives on may move it, and here that is the subscribing thread,
        // which has just created it.
        if (auto* application = QCoreApplication::instance())
            receiver->moveToThread(application->thread());
        // Naming the service makes the bus connection deliver only what its current owner sends;
        // the connection follows the name to a new owner.
        if (!connection.connect(match.service, match.path, match.interface, match.name, receiver, deliverSlot)) {
            receiver->deleteLater();
            return rx::Disposable();
        }
        return rx::Disposable::create([connection, match, receiver]() mutable {
            connection.disconnect(match.service, match.path, match.interface, match.name, receiver, deliverSlot);
            // The receiver may live on another thread than the one disposing, so its deletion is
            // left to its own event loop, where it cannot cut into a running deliver().
            receiver->deleteLater();
        });
    });
}

} // namespace velora

#include "DBusSleepSource.moc"
