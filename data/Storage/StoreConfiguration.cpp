#include "data/Storage/StoreConfiguration.h"

#include <mutex>

namespace velora {

namespace {

struct DefaultStore {
    std::mutex mutex;
    store::Configuration configuration;
    std::shared_ptr<store::Database> database;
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
    if (!state.database)
        state.database = store::Database::open(state.configuration);
    return state.database;
}

std::shared_ptr<store::Connection> openStore()
{
    return defaultStore()->connection();
}

} // namespace velora
