/*
 * Works on one mutex-guarded map during the call itself, not on subscription, so a read's answer
 * stays what it was when asked, whatever is written later.
 */
#include "SecretStore.h"

namespace velora {

rx::Observable<std::optional<QString>> MemorySecretStore::read(const QString& key)
{
    std::lock_guard lock(mutex_);
    const auto it = secrets_.find(key);
    return rx::Observable<std::optional<QString>>::just(it == secrets_.end() ? std::nullopt
                                                                              : std::optional(it->second));
}

rx::Observable<bool> MemorySecretStore::write(const QString& key, const std::optional<QString>& secret)
{
    std::lock_guard lock(mutex_);
    if (secret)
        secrets_[key] = *secret;
    else
        secrets_.erase(key);
    // False after a removal too: the map ends with the object.
    return rx::Observable<bool>::just(false);
}

} // namespace velora
