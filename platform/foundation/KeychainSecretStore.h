#pragma once

#include "foundation/SecretStore.h"

#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

class QObject;
class QThread;

namespace QKeychain {
class Job;
}

namespace velora {

// Secrets in the user's keychain through the Secret Service, never QtKeychain's clear-text
// fallback. The bus name's owner is checked once before anything is asked of it: without one,
// secrets stay in memory for the session and one console line says so. A secret read or
// written once is answered from memory afterwards; only this program writes its items.
class KeychainSecretStore final : public SecretStore {
public:
    // The one store of the process, its items under the service "Velora". QtKeychain queues
    // its jobs on the thread that first used it, so that thread lives as long as the process.
    static std::shared_ptr<KeychainSecretStore> standard();
    ~KeychainSecretStore() override;

    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;
    void remove(const QString& key) override;

private:
    explicit KeychainSecretStore(QString service);

    struct Outcome;
    bool serviceAvailable();
    Outcome run(const char* action, const QString& key, const std::function<QKeychain::Job*(QObject*)>& make);

    const QString service_;
    // Keychain jobs run on their own thread so no caller depends on the main thread's loop.
    std::unique_ptr<QThread> thread_;
    std::unique_ptr<QObject> context_;
    std::once_flag checked_;
    bool available_ = false;
    std::mutex mutex_;
    std::map<QString, std::optional<QString>> known_;
};

} // namespace velora
