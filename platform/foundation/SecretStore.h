#pragma once

#include <QString>
#include <map>
#include <mutex>
#include <optional>

namespace velora {

// Where secrets live: the user's keychain in the program, memory in tests.
// A read that fails yields none; a secret never reaches a clear-text file.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual std::optional<QString> read(const QString& key) = 0;
    virtual void write(const QString& key, const QString& secret) = 0;
    virtual void remove(const QString& key) = 0;
};

// Secrets kept for the life of the object only.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override;
    void write(const QString& key, const QString& secret) override;
    void remove(const QString& key) override;

private:
    std::mutex mutex_;
    std::map<QString, QString> secrets_;
};

} // namespace velora
