#pragma once

#include <QSet>
#include <QtGlobal>
#include <cstdint>
#include <vector>

namespace velora::store {

// What changed between two results of one live query. A row that moved shows as deleted at its
// old index and inserted at its new one.
struct ChangeSet {
    std::vector<qsizetype> deletions;      // indexes in the previous result
    std::vector<qsizetype> insertions;     // indexes in the new result
    std::vector<qsizetype> modifications;  // indexes in the new result

    bool isEmpty() const { return deletions.empty() && insertions.empty() && modifications.empty(); }
    friend bool operator==(const ChangeSet&, const ChangeSet&) = default;

    // Compares two results given as row ids; rows in `changed` that kept their place are modified.
    static ChangeSet between(const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after,
                             const QSet<std::int64_t>& changed);
};

} // namespace velora::store
