#pragma once

#include "foundation/Error.h"

namespace velora::store {

// Every failure of the object store: SQLite errors, schema mismatches, unknown properties,
// malformed predicates, misuse across threads.
class StoreError : public velora::Error {
public:
    using velora::Error::Error;
};

// Another program held the store's write lock for the whole wait of one write: nothing of the
// write was made, and the same write may be tried again.
class StoreLockedError : public StoreError {
public:
    using StoreError::StoreError;
};

} // namespace velora::store
