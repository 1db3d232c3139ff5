#pragma once

#include "foundation/SecretStore.h"

#include <QString>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace QKeychain {
class Job;
}

class QObject;

namespace velora {

// Secrets in the user's keychain through the Secret Service, never QtKeychain's clear-text
// fallback. Whether the service is there is asked of the bus first: a name with an owner, or
// one the bus can start, counts. Without either, secrets stay in memory for the session and
// one console line says so.
//
// Every call waits at most `callLimit`, holding no lock meanwhile; a call that failed or got
// no answer is reported on the console and asked again next time. What was last read or
// written successfully, or last written by this program, is answered from memory.
class KeychainSecretStore final : public SecretStore {
public:
    static constexpr std::chrono::milliseconds defaultCallLimit{std::chrono::seconds(5)};

    // The store of the program, its items under the service "Velora".
    static std::shared_ptr<KeychainSecretStore> standard();

    explicit KeychainSecretStore(QString service, std::chrono::milliseconds callLimit = defaultCallLimit);

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;
    // True while the Secret Service is there (or the bus can start it).
    bool keepsBeyondSession() override;

private:
    struct Outcome;
    bool serviceAvailable();
    std::future<Outcome> start(const QString& key, std::function<QKeychain::Job*(QObject*)> make);
    Outcome await(const char* action, const QString& key, std::future<Outcome> pending) const;
    // Stores `secret` in memory and, when there is a keychain, there too; true once it is kept.
    bool store(const char* action, const QString& key, const std::optional<QString>& secret);

    const QString service_;
    const std::chrono::milliseconds callLimit_;
    std::mutex mutex_;
    std::optional<bool> available_;
    std::map<QString, std::optional<QString>> known_;
};

} // namespace velora
