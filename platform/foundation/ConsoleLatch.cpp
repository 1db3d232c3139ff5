/*
 * Holds the keys whose failure has been said; a key in the set silences its lines until recover
 * removes it.
 */
#include "ConsoleLatch.h"

#include "Console.h"

namespace velora {

void ConsoleLatch::fail(const QString& line, const QString& key)
{
    const std::lock_guard lock(mutex_);
    if (said_.contains(key))
        return;
    said_.insert(key);
    console(line);
}

void ConsoleLatch::recover(const QString& key)
{
    const std::lock_guard lock(mutex_);
    said_.remove(key);
}

} // namespace velora
