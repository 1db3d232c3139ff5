#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <optional>

namespace velora {

// Where secrets live: the user's keychain in the program, memory in tests.
// A read that fails yields none; a secret never reaches a clear-text file. A write or removal
// is true once the store where secrets last has done it.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QString> read(const QString& key) = 0;
    virtual bool write(const QString& key, const QString& secret) = 0;
    virtual bool remove(const QString& key) = 0;
    // Whether what is written now is still there after the program quits.
    virtual bool keepsBeyondSession() = 0;
};

// Secrets kept for the life of the object only.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& secret) override;
    bool remove(const QString& key) override;
    bool keepsBeyondSession() override { return false; }

private:
    std::mutex mutex_;
    std::map<QString, QString> secrets_;
};

} // namespace velora
