/*
 * Carries each read and write of a secret to one background thread, where a QtKeychain job
 * performs it, and returns the answer through a subject handed to the caller beforehand. A call
 * counts itself as pending and posts its work; the work asks the bus whether a secret service
 * exists, then either answers directly or starts a job, and counts itself out after answering. The
 * posted work shares ownership of State, so a store may be destroyed while its calls are still
 * running. finish() waits for the same count to reach zero.
 */
#include "KeychainSecretStore.h"

#include "foundation/Console.h"
#include "foundation/SessionBus.h"
#include "rx/ReplaySubject.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QThread>
#include <condition_variable>
#include <qt6keychain/keychain.h>

namespace velora {

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
// The bus daemon itself answers at once; this bounds only a daemon that hangs.
constexpr std::chrono::milliseconds busLimit{std::chrono::seconds(5)};

// QtKeychain queues every job on the thread that first used it, so one thread serves every
// store and lives as long as the process; no caller depends on that thread's loop.
QObject* keychainContext()
{
    // Joins a thread with an object living on it, so whatever is posted to `context` runs in that
    // thread's event loop.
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
            // Destroying a QThread that still runs aborts the process, so the loop is told to end
            // and the thread is joined before the members go.
            thread.quit();
            thread.wait();
        }
    };
    static Worker worker;
    return &worker.context;
}

// The first argument of the bus daemon's answer, or none when it gave none in time.
std::optional<QVariant> askBus(const QDBusConnection& bus, const QString& method, const QVariantList& arguments)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                       QStringLiteral("/org/freedesktop/DBus"),
                                                       QStringLiteral("org.freedesktop.DBus"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(busLimit.count()));
    // An error reply, which is also what Qt returns on a timeout, has another type, so a refusal
    // and a silence both end as none.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return reply.arguments().constFirst();
}

// QtKeychain reads a secret the keyring holds locked, its unlock prompt dismissed, as none kept;
// the keyring itself tells the two apart. Asked with the attributes QtKeychain stores it under.
bool keptLocked(const QString& service, const QString& key)
{
    const QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return false;
    // QtDBus can send this map type as an argument only once it is registered; the static does
    // that on the first call alone.
    static const QMetaType registered = qDBusRegisterMetaType<QMap<QString, QString>>();
    (void)registered;
    QDBusMessage call = QDBusMessage::createMethodCall(kSecretServiceName, QStringLiteral("/org/freedesktop/secrets"),
                                                       QStringLiteral("org.freedesktop.Secret.Service"),
                                                       QStringLiteral("SearchItems"));
    call << QVariant::fromValue(QMap<QString, QString>{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage reply = bus.call(call, QDBus::Block, int(busLimit.count()));
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return false;
    // SearchItems answers with the unlocked matches first and the locked ones second. One locked
    // item and no unlocked one gives true; one of each gives false, since a readable item exists.
    return qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).isEmpty() &&
           !qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1)).isEmpty();
}

// Logs the message and returns the exception instead of throwing it, because errors reach the
// caller through onError.
std::exception_ptr failure(const char* action, const QString& key, const QString& why)
{
    const QString text = QStringLiteral("Secret store could not %1 \"%2\": %3").arg(QLatin1String(action), key, why);
    console(text);
    return std::make_exception_ptr(SecretStoreError(text));
}

} // namespace

// What a store shares with its posted calls. `available` needs no lock because one thread uses it;
// `pending` does, since callers raise it and the keychain's thread lowers it.
struct KeychainSecretStore::State {
    explicit State(QString service) : service(std::move(service)) {}

    // Touched on the keychain's thread only.
    bool serviceAvailable(std::exception_ptr& error, const char* action, const QString& key)
    {
        // Once the bus has given a definite answer, yes or no, it holds for the life of this
        // State.
        if (available)
            return *available;
        const QDBusConnection bus = sessionBus();
        bool found = false;
        if (bus.isConnected()) {
            const auto owned = askBus(bus, QStringLiteral("NameHasOwner"), {kSecretServiceName});
            // A keyring the bus can start counts: the first call starts it.
            const auto activatable = owned && !owned->toBool() ? askBus(bus, QStringLiteral("ListActivatableNames"), {})
                                                               : std::nullopt;
            // `activatable` is asked for only when the name has no owner. An owned name therefore
            // passes this test without it, and the || below never dereferences it empty.
            if (!owned || (!owned->toBool() && !activatable)) {
                // Not remembered: the next call asks again.
                error = failure(action, key, QStringLiteral("the session bus did not answer"));
                return false;
            }
            found = owned->toBool() || activatable->toStringList().contains(kSecretServiceName);
        }
        // Without a bus connection `found` is still false and is remembered here, so the console
        // line below appears once per State.
        available = found;
        if (!found)
            console(QStringLiteral("Secret Service is not available; secrets are kept in memory for this session"));
        return found;
    }

    // Runs on the caller's thread before the work is posted, so a finish() that follows already
    // sees the call.
    void begin()
    {
        std::lock_guard lock(mutex);
        ++pending;
    }
    // Each path through a posted call must reach this exactly once, after its answer; a missed one
    // would make finish() wait out its whole limit. The lock is released before notifying so that
    // a woken waiter can take it.
    void end()
    {
        {
            std::lock_guard lock(mutex);
            --pending;
        }
        settled.notify_all();
    }

    const QString service;
    std::optional<bool> available;
    std::mutex mutex;
    std::condition_variable settled;
    int pending = 0;
};

std::shared_ptr<KeychainSecretStore> KeychainSecretStore::standard()
{
    static const auto store = std::make_shared<KeychainSecretStore>(QStringLiteral("Velora"));
    return store;
}

KeychainSecretStore::KeychainSecretStore(QString service)
    : state_(std::make_shared<State>(std::move(service)))
{
}

KeychainSecretStore::~KeychainSecretStore() = default;

rx::Observable<std::optional<QString>> KeychainSecretStore::read(const QString& key)
{
    // Replays its one value, so an answer that arrives before the caller subscribes is not lost.
    // The work starts with the call itself, not with the subscription.
    rx::ReplaySubject<std::optional<QString>> answer(1);
    state_->begin();
    QObject* context = keychainContext();
    QMetaObject::invokeMethod(context, [state = state_, context, key, answer] {
        std::exception_ptr error;
        // False has two meanings: with `error` set the bus did not answer and the read fails;
        // without it there is no service, and the read reports that nothing is kept.
        if (!state->serviceAvailable(error, "read", key)) {
            if (error)
                answer.onError(error);
            else {
                answer.onNext(std::nullopt);
                answer.onCompleted();
            }
            state->end();
            return;
        }
        auto* job = new QKeychain::ReadPasswordJob(state->service, context);
        job->setKey(key);
        job->setInsecureFallback(false);
        // Connected without a receiver, so the lambda runs directly on the thread that emits
        // `finished`. The keptLocked() check below blocks that thread for up to `busLimit`,
        // holding back the calls queued behind it.
        QObject::connect(job, &QKeychain::Job::finished, [state, key, answer](QKeychain::Job* finished) {
            const auto* reading = static_cast<QKeychain::ReadPasswordJob*>(finished);
            if (finished->error() == QKeychain::NoError) {
                answer.onNext(reading->textData());
                answer.onCompleted();
            } else if (finished->error() == QKeychain::EntryNotFound && keptLocked(state->service, key)) {
                answer.onError(failure("read", key, QStringLiteral("the keyring stayed locked")));
            } else if (finished->error() == QKeychain::EntryNotFound) {
                answer.onNext(std::nullopt);
                answer.onCompleted();
            } else {
                answer.onError(failure("read", key, finished->errorString()));
            }
            state->end();
        });
        job->start();
    });
    return answer.asObservable();
}

rx::Observable<bool> KeychainSecretStore::write(const QString& key, const std::optional<QString>& secret)
{
    rx::ReplaySubject<bool> answer(1);
    state_->begin();
    QObject* context = keychainContext();
    // Posted to one thread, so the keychain gets the calls in the order they were made.
    QMetaObject::invokeMethod(context, [state = state_, context, key, secret, answer] {
        const char* action = secret ? "write" : "remove";
        std::exception_ptr error;
        if (!state->serviceAvailable(error, action, key)) {
            if (error)
                answer.onError(error);
            else {
                // False without an error tells the caller that no service exists and the change
                // was not stored.
                answer.onNext(false);
                answer.onCompleted();
            }
            state->end();
            return;
        }
        QKeychain::Job* job = nullptr;
        if (secret) {
            auto* writing = new QKeychain::WritePasswordJob(state->service, context);
            writing->setTextData(*secret);
            job = writing;
        } else {
            job = new QKeychain::DeletePasswordJob(state->service, context);
        }
        job->setKey(key);
        job->setInsecureFallback(false);
        QObject::connect(job, &QKeychain::Job::finished, [state, key, action, removing = !secret, answer](QKeychain::Job* finished) {
            // Removing an entry that is not there counts as success, so removing the same key
            // twice answers true both times.
            if (finished->error() == QKeychain::NoError || (removing && finished->error() == QKeychain::EntryNotFound)) {
                answer.onNext(true);
                answer.onCompleted();
            } else {
                answer.onError(failure(action, key, finished->errorString()));
            }
            state->end();
        });
        job->start();
    });
    return answer.asObservable();
}

bool KeychainSecretStore::finish(std::chrono::milliseconds limit)
{
    // The wait gives up the lock while it sleeps, so end() can lower the count. Calls begun during
    // the wait are counted too, and false means some were still pending at the limit.
    std::unique_lock lock(state_->mutex);
    return state_->settled.wait_for(lock, limit, [this] { return state_->pending == 0; });
}

} // namespace velora
