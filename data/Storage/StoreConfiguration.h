#pragma once

#include "store/Connection.h"
#include "store/Database.h"

#include <memory>

namespace velora {

// The process-wide default configuration of the catalogue store. Every opening of the store
// in the program uses it; the storage service sets it before anything opens the store.
void setDefaultStoreConfiguration(store::Configuration configuration);
store::Configuration defaultStoreConfiguration();

// The store with the default configuration, opened on first use and kept open. Throws the
// store's error when it cannot be opened; the next call tries again.
std::shared_ptr<store::Database> defaultStore();
// The calling thread's connection to the default store.
std::shared_ptr<store::Connection> openStore();

} // namespace velora
