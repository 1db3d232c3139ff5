#pragma once

#include "data/Storage/WriteKind.h"

#include "store/Connection.h"
#include "store/Database.h"

#include <functional>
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

// Runs `body` in one write transaction of the default store, on the calling thread. A user's own
// change held up by another program's lock runs `body` again after each wait of the store,
// until it is made (said once on the console while it waits). Once the store is closed for
// writing, throws StoreClosedError and writes nothing.
void writeDefaultStore(const std::function<void()>& body, WriteKind kind = WriteKind::refetchable);
// Refuses every later write and interrupts the writes running, then waits for them to end, each
// rolled back whole (or committed, when it was committing). Runs as the application ends: a long
// write (a large catalogue, a wait for another program's lock) does not hold up the end, and
// none is cut short by the end of the process. Setting a configuration opens the store for
// writing again.
void closeDefaultStoreForWriting();

} // namespace velora
