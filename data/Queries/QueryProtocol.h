#pragma once

#include "store/Value.h"

#include <QString>
#include <optional>
#include <vector>

namespace velora {

// A filter in the store's predicate language. The format text is fixed by the code that
// builds it; every outside value is one of `arguments` (one per %@) and is bound, never spliced.
struct Predicate {
    QString format;
    std::vector<store::Value> arguments;
};

// A sort key over stored properties; a descriptor without a key is skipped by the storage.
struct SortDescriptor {
    std::optional<QString> key;
    bool ascending = true;
};

// What a store read or deletion asks for: an optional filter and sort keys, both naming
// stored-object properties.
class QueryProtocol {
public:
    virtual ~QueryProtocol() = default;
    // None: every stored object of the type.
    virtual std::optional<Predicate> predicate() const = 0;
    // Empty: the database's own order.
    virtual std::vector<SortDescriptor> descriptors() const = 0;
};

// Any query as a value, so callers can hand over whichever query type they built.
class AnyQuery final : public QueryProtocol {
public:
    AnyQuery(const QueryProtocol& query) : predicate_(query.predicate()), descriptors_(query.descriptors()) {}

    std::optional<Predicate> predicate() const override { return predicate_; }
    std::vector<SortDescriptor> descriptors() const override { return descriptors_; }

private:
    std::optional<Predicate> predicate_;
    std::vector<SortDescriptor> descriptors_;
};

} // namespace velora
