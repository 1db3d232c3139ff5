#include "SecretStore.h"

namespace velora {

std::optional<QString> MemorySecretStore::read(const QString& key)
{
    std::lock_guard lock(mutex_);
    const auto it = secrets_.find(key);
    if (it == secrets_.end())
        return std::nullopt;
    return it->second;
}

bool MemorySecretStore::write(const QString& key, const QString& secret)
{
    std::lock_guard lock(mutex_);
    secrets_[key] = secret;
    return true;
}

bool MemorySecretStore::remove(const QString& key)
{
    std::lock_guard lock(mutex_);
    secrets_.erase(key);
    return true;
}

} // namespace velora
