#include "KeychainSecretStore.h"

#include "foundation/Console.h"
#include "foundation/SessionBus.h"

#include <QDBusMessage>
#include <QThread>
#include <qt6keychain/keychain.h>

namespace velora {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// QtKeychain queues every job on the thread that first used it, so one thread serves every
// store and lives as long as the process; no caller depends on the main thread's loop.
QObject* keychainContext()
{
    struct Worker {
        QThread thread;
        QObject context;
        Worker()
        {
            thread.setObjectName(QStringLiteral("velora.keychain"));
            context.moveToThread(&thread);
            thread.start();
        }
        ~Worker()
        {
            thread.quit();
            thread.wait();
        }
    };
    static Worker worker;
    return &worker.context;
}

// The first argument of the bus daemon's answer, or none when it gave none in time.
std::optional<QVariant> askBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments,
                               std::chrono::milliseconds limit)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(limit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

} // namespace

struct KeychainSecretStore::Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

std::shared_ptr<KeychainSecretStore> KeychainSecretStore::standard()
{
    static const auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("Velora"));
    return store;
}

KeychainSecretStore::KeychainSecretStore(QString service, std::chrono::milliseconds callLimit)
    : service_(std::move(service))
    , callLimit_(callLimit)
{
}

bool KeychainSecretStore::serviceAvailable()
{
    {
        std::lock_guard lock(mutex_);
        if (available_)
            return *available_;
    }
    const QDBusConnection bus = sessionBus();
    std::optional<bool> found = false;
    if (bus.isConnected()) {
        const auto owned = askBus(bus, QStringLiteral("NameHasOwner"), {kSecretServiceName}, callLimit_);
        // A keyring the bus can start counts: the first call starts it.
        const auto activatable = owned && !owned->toBool()
                                     ? askBus(bus, QStringLiteral("ListActivatableNames"), {}, callLimit_)
                                     : std::nullopt;
        if (!owned || (!owned->toBool() && !activatable))
            found = std::nullopt;
        else
            found = owned->toBool() || activatable->toStringList().contains(kSecretServiceName);
    }
    if (!found) {
        // Not remembered: the next call asks again.
        console(QStringLiteral("Secret store: the session bus did not answer"));
        return false;
    }
    std::lock_guard lock(mutex_);
    if (!available_) {
        available_ = *found;
        if (!*found)
            console(QStringLiteral("Secret Service is not available; secrets are kept in memory for this session"));
    }
    return *available_;
}

std::future<KeychainSecretStore::Outcome> KeychainSecretStore::start(const QString& key,
                                                                     std::function<QKeychain::Job*(QObject*)> make)
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    QObject* context = keychainContext();
    QMetaObject::invokeMethod(context, [context, key, make = std::move(make), promise] {
        QKeychain::Job* job = make(context);
        job->setKey(key);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, [promise](QKeychain::Job* finished) {
            Outcome outcome{finished->error(), finished->errorString(), {}};
            if (auto* reading = qobject_cast<QKeychain::ReadPasswordJob*>(finished))
                outcome.text = reading->textData();
            promise->set_value(outcome);
        });
        job->start();
    });
    return future;
}

KeychainSecretStore::Outcome KeychainSecretStore::await(const char* action, const QString& key,
                                                        std::future<Outcome> pending) const
{
    Outcome outcome;
    if (pending.wait_for(callLimit_) == std::future_status::ready)
        outcome = pending.get();
    else
        outcome = {QKeychain::OtherError, QStringLiteral("no answer within %1 ms").arg(callLimit_.count()), {}};
    if (outcome.error != QKeychain::NoError && outcome.error != QKeychain::EntryNotFound)
        console(QStringLiteral("Secret store could not %1 \"%2\": %3")
                    .arg(QLatin1String(action), key, outcome.errorString));
    return outcome;
}

std::optional<QString> KeychainSecretStore::read(const QString& key)
{
    {
        std::lock_guard lock(mutex_);
        if (const auto it = known_.find(key); it != known_.end())
            return it->second;
    }
    if (!serviceAvailable())
        return std::nullopt;
    const Outcome outcome = await("read", key, start(key, [this](QObject* parent) {
                                      return new QKeychain::ReadPasswordJob(service_, parent);
                                  }));
    std::lock_guard lock(mutex_);
    // A write made meanwhile is newer than what was read.
    if (const auto it = known_.find(key); it != known_.end())
        return it->second;
    if (outcome.error == QKeychain::NoError)
        return known_[key] = outcome.text;
    if (outcome.error == QKeychain::EntryNotFound)
        return known_[key] = std::nullopt;
    return std::nullopt;
}

bool KeychainSecretStore::write(const QString& key, const QString& secret)
{
    return store("write", key, secret);
}

bool KeychainSecretStore::remove(const QString& key)
{
    return store("remove", key, std::nullopt);
}

bool KeychainSecretStore::keepsBeyondSession()
{
    return serviceAvailable();
}

bool KeychainSecretStore::store(const char* action, const QString& key, const std::optional<QString>& secret)
{
    if (!serviceAvailable()) {
        std::lock_guard lock(mutex_);
        known_[key] = secret;
        return false;
    }
    std::future<Outcome> pending;
    {
        std::lock_guard lock(mutex_);
        known_[key] = secret;
        // Queued under the lock, so the keychain gets the writes in the order memory did.
        pending = start(key, [this, secret](QObject* parent) -> QKeychain::Job* {
            if (!secret)
                return new QKeychain::DeletePasswordJob(service_, parent);
            auto* job = new QKeychain::WritePasswordJob(service_, parent);
            job->setTextData(*secret);
            return job;
        });
    }
    const Outcome outcome = await(action, key, std::move(pending));
    return outcome.error == QKeychain::NoError || (!secret && outcome.error == QKeychain::EntryNotFound);
}

} // namespace velora
