#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace velora::store {

namespace detail { struct Shared; }

// Row ids of a result, free to cross threads; Connection::resolve turns it back into Results
// on the receiving thread.
class ResultsReference {
public:
    ResultsReference() = default;

private:
    friend class Connection;
    friend class Results;
    ResultsReference(std::shared_ptr<const detail::Shared> database, int classIndex,
                     std::shared_ptr<const std::vector<std::int64_t>> rows)
        : database_(std::move(database)), classIndex_(classIndex), rows_(std::move(rows)) {}

    std::shared_ptr<const detail::Shared> database_;
    int classIndex_ = -1;
    std::shared_ptr<const std::vector<std::int64_t>> rows_;
};

// One managed object's identity, free to cross threads; it resolves to nothing once deleted.
class ObjectReference {
public:
    ObjectReference() = default;

private:
    friend class Connection;
    friend class Object;
    ObjectReference(std::shared_ptr<const detail::Shared> database, int classIndex, std::int64_t row)
        : database_(std::move(database)), classIndex_(classIndex), row_(row) {}

    std::shared_ptr<const detail::Shared> database_;
    int classIndex_ = -1;
    std::int64_t row_ = 0;
};

} // namespace velora::store
