#include "KeychainSecretStore.h"

#include "foundation/Console.h"
#include "foundation/SessionBus.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QThread>
#include <future>
#include <qt6keychain/keychain.h>

namespace velora {

namespace {
const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");
} // namespace

struct KeychainSecretStore::Outcome {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
};

std::shared_ptr<KeychainSecretStore> KeychainSecretStore::standard()
{
    static const std::shared_ptr<KeychainSecretStore> store(new KeychainSecretStore(QStringLiteral("Velora")));
    return store;
}

KeychainSecretStore::KeychainSecretStore(QString service)
    : service_(std::move(service))
    , thread_(std::make_unique<QThread>())
    , context_(std::make_unique<QObject>())
{
    thread_->setObjectName(QStringLiteral("velora.keychain"));
    context_->moveToThread(thread_.get());
    thread_->start();
}

KeychainSecretStore::~KeychainSecretStore()
{
    thread_->quit();
    thread_->wait();
}

bool KeychainSecretStore::serviceAvailable()
{
    std::call_once(checked_, [this] {
        const QDBusConnection bus = sessionBus();
        available_ = bus.isConnected() && bus.interface()->isServiceRegistered(kSecretServiceName).value();
        if (!available_)
            console(QStringLiteral("Secret Service is not available; secrets are kept in memory for this session"));
    });
    return available_;
}

KeychainSecretStore::Outcome KeychainSecretStore::run(const char* action, const QString& key,
                                                      const std::function<QKeychain::Job*(QObject*)>& make)
{
    auto promise = std::make_shared<std::promise<Outcome>>();
    auto future = promise->get_future();
    QMetaObject::invokeMethod(context_.get(), [this, key, make, promise] {
        QKeychain::Job* job = make(context_.get());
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
    Outcome outcome = future.get();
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
    std::optional<QString> secret;
    if (serviceAvailable()) {
        Outcome outcome = run("read", key, [this](QObject* parent) {
            return new QKeychain::ReadPasswordJob(service_, parent);
        });
        if (outcome.error == QKeychain::NoError)
            secret = std::move(outcome.text);
    }
    std::lock_guard lock(mutex_);
    // A write that finished meanwhile is newer than what was read.
    return known_.try_emplace(key, secret).first->second;
}

void KeychainSecretStore::write(const QString& key, const QString& secret)
{
    {
        std::lock_guard lock(mutex_);
        known_[key] = secret;
    }
    if (serviceAvailable()) {
        run("write", key, [this, secret](QObject* parent) {
            auto* job = new QKeychain::WritePasswordJob(service_, parent);
            job->setTextData(secret);
            return job;
        });
    }
}

void KeychainSecretStore::remove(const QString& key)
{
    {
        std::lock_guard lock(mutex_);
        known_[key] = std::nullopt;
    }
    if (serviceAvailable()) {
        run("remove", key, [this](QObject* parent) {
            return new QKeychain::DeletePasswordJob(service_, parent);
        });
    }
}

} // namespace velora
