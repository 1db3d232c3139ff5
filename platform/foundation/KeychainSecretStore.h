#pragma once

#include "foundation/SecretStore.h"

#include <QString>
#include <chrono>
#include <memory>

namespace velora {

// Secrets in the user's keychain through the Secret Service, never QtKeychain's clear-text
// fallback. Every call is carried out on the keychain's own thread, in the order made, and
// answered from there; no caller waits for the keychain or the bus. Whether the service is
// there is asked of the bus first: a name with an owner, or one the bus can start, counts.
// Without either, nothing is kept beyond the session and one console line says so.
class KeychainSecretStore final : public SecretStore {
public:
    // The store of the program, its items under the service "Velora".
    static std::shared_ptr<KeychainSecretStore> standard();

    explicit KeychainSecretStore(QString service);
    ~KeychainSecretStore() override;

    rx::Observable<std::optional<QString>> read(const QString& key) override;
    rx::Observable<bool> write(const QString& key, const std::optional<QString>& secret) override;

    // Waits at most `limit` for the calls made so far to be answered; true when they were. For
    // the program's end, so a sign-out made just before quitting still reaches the keychain.
    bool finish(std::chrono::milliseconds limit);

private:
    struct State;
    const std::shared_ptr<State> state_;
};

} // namespace velora
