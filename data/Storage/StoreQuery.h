#pragma once

#include "data/Queries/QueryProtocol.h"

#include "store/Query.h"

#include <optional>

namespace velora {

// The store's form of a query; no query is every object in database order. A sort descriptor
// without a key is skipped, with the console line "Use invalid sort descriptor".
store::Query storeQuery(const std::optional<AnyQuery>& query);

} // namespace velora
