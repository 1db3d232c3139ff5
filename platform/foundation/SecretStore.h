#pragma once

#include "foundation/Error.h"
#include "rx/Observable.h"

#include <QString>
#include <map>
#include <mutex>
#include <optional>

namespace velora {

// The store refused a call, or failed it; the message says how.
class SecretStoreError : public Error {
public:
    using Error::Error;
};

// Where secrets live: the user's keychain in the program, memory in tests. A call returns at
// once and its one answer arrives later, on whatever thread the store answers on; the caller
// never waits for the store. A secret never reaches a clear-text file.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // The secret, or none when there is none; a SecretStoreError when it could not be read.
    virtual rx::Observable<std::optional<QString>> read(const QString& key) = 0;
    // Keeps `secret` under `key`, or removes what is there when none. Answers whether it is
    // still there after the program quits: false where the store keeps nothing beyond the
    // session; a SecretStoreError when the store refused. Calls reach the store in their order.
    virtual rx::Observable<bool> write(const QString& key, const std::optional<QString>& secret) = 0;
};

// Secrets kept for the life of the object only; it answers at once.
class MemorySecretStore final : public SecretStore {
public:
    rx::Observable<std::optional<QString>> read(const QString& key) override;
    rx::Observable<bool> write(const QString& key, const std::optional<QString>& secret) override;

private:
    std::mutex mutex_;
    std::map<QString, QString> secrets_;
};

} // namespace velora
