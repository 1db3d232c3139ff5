#pragma once

#include "store/Object.h"

#include <QtGlobal>
#include <memory>
#include <optional>
#include <vector>

namespace velora::store {

class Connection;
class ResultsReference;
namespace detail { class Notifier; }

// The objects matching a query at the moment it ran, in query order. It holds row ids only:
// each object's fields are read from the connection when the object is taken, so a row
// deleted since then comes back invalid (Object::isValid).
class Results {
public:
    Results() = default;

    qsizetype size() const { return rows_ ? qsizetype(rows_->size()) : 0; }
    bool isEmpty() const { return size() == 0; }
    Object at(qsizetype index) const;
    std::optional<Object> first() const;
    // Every object still stored, in order.
    std::vector<Object> objects() const;

    // A handle another thread can resolve against its own connection to the same rows in the
    // same order, so change-set indexes stay valid there.
    ResultsReference threadSafeReference() const;

private:
    friend class Connection;
    friend class detail::Notifier;
    Results(std::shared_ptr<Connection> connection, int classIndex, std::shared_ptr<const std::vector<std::int64_t>> rows)
        : connection_(std::move(connection)), classIndex_(classIndex), rows_(std::move(rows)) {}

    std::shared_ptr<Connection> connection_;
    int classIndex_ = -1;
    std::shared_ptr<const std::vector<std::int64_t>> rows_;
};

} // namespace velora::store
