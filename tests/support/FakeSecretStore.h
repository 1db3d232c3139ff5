#pragma once

#include "foundation/SecretStore.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace velora::test {

// Secrets in memory whose writes the test can refuse, or hold until it opens the gate. It plays
// a keyring that keeps them beyond the session unless the test says otherwise.
class FakeSecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        std::lock_guard lock(mutex_);
        const auto it = secrets_.find(key);
        return it == secrets_.end() ? std::nullopt : std::optional(it->second);
    }
    bool write(const QString& key, const QString& secret) override { return store(key, secret); }
    bool remove(const QString& key) override { return store(key, std::nullopt); }
    bool keepsBeyondSession() override
    {
        std::lock_guard lock(mutex_);
        return lasting_;
    }

    void setKeepsBeyondSession(bool lasting)
    {
        std::lock_guard lock(mutex_);
        lasting_ = lasting;
    }

    void refuseWrites(bool refuse)
    {
        std::lock_guard lock(mutex_);
        refusing_ = refuse;
    }
    void closeGate()
    {
        std::lock_guard lock(mutex_);
        gateOpen_ = false;
    }
    void openGate()
    {
        {
            std::lock_guard lock(mutex_);
            gateOpen_ = true;
        }
        changed_.notify_all();
    }
    // Writes that reached the store and wait at the closed gate.
    int waiting() const
    {
        std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    bool store(const QString& key, const std::optional<QString>& secret)
    {
        std::unique_lock lock(mutex_);
        ++waiting_;
        changed_.wait(lock, [this] { return gateOpen_; });
        --waiting_;
        if (refusing_)
            return false;
        if (secret)
            secrets_[key] = *secret;
        else
            secrets_.erase(key);
        return true;
    }

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::map<QString, QString> secrets_;
    bool refusing_ = false;
    bool gateOpen_ = true;
    bool lasting_ = true;
    int waiting_ = 0;
};

} // namespace velora::test
