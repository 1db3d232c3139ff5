#include "data/Storage/StoreConfiguration.h"

#include "foundation/Console.h"
#include "foundation/Error.h"

#include <mutex>

namespace velora {

namespace {

struct DefaultStore {
    std::mutex mutex;
    store::Configuration configuration;
    std::shared_ptr<store::Database> database;
    // Whether the failure to open this configuration's file was told already.
    bool failureReported = false;
};

DefaultStore& defaults()
{
    static DefaultStore instance;
    return instance;
}

} // namespace

void setDefaultStoreConfiguration(store::Configuration configuration)
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    state.configuration = std::move(configuration);
    state.database.reset();
    state.failureReported = false;
}

store::Configuration defaultStoreConfiguration()
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    return state.configuration;
}

std::shared_ptr<store::Database> defaultStore()
{
    auto& state = defaults();
    std::lock_guard lock(state.mutex);
    if (!state.database) {
        try {
            state.database = store::Database::open(state.configuration);
        } catch (...) {
            // Every use tries again and fails the same way: one line says it, the file is never
            // deleted or rewritten, and each use reports the failure to its caller.
            if (!std::exchange(state.failureReported, true))
                console(QStringLiteral("The store %1 cannot be used and is left as it is (%2); nothing is stored "
                                       "until it is moved away")
                            .arg(store::Database::filePath(state.configuration), describe(std::current_exception())));
            throw;
        }
    }
    return state.database;
}

std::shared_ptr<store::Connection> openStore()
{
    return defaultStore()->connection();
}

} // namespace velora
