#pragma once

#include "store/StoreError.h"

namespace velora {

// A write that the application's end stopped before it was made: refused, or interrupted and
// rolled back whole.
class StoreClosedError : public store::StoreError {
public:
    using store::StoreError::StoreError;
};

} // namespace velora
