#pragma once

#include "store/Value.h"

#include <QString>
#include <vector>

namespace velora::store {

struct SortDescriptor {
    QString key;  // a property, or a key path through links ("segment.title")
    bool ascending = true;
};

// A filter and an order over the objects of one class. The predicate text is fixed by the
// caller's code; outside values enter only as `arguments`, one per %@, and are always bound.
struct Query {
    QString predicate;             // empty: every object
    std::vector<Value> arguments;
    std::vector<SortDescriptor> sort;  // empty: database order (insertion order)
};

} // namespace velora::store
