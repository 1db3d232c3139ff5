#pragma once

#include "foundation/Error.h"

namespace velora::store {

// Every failure of the object store: SQLite errors, schema mismatches, unknown properties,
// malformed predicates, misuse across threads.
class StoreError : public velora::Error {
public:
    using velora::Error::Error;
};

} // namespace velora::store
