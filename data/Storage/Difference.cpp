/*
 * Turns a change set counted in result rows into positions of the delivered lists. Rows named as
 * deleted or inserted are translated first; then one walk over both results pairs the surviving
 * rows to find updates and rows that started or stopped being delivered.
 */
#include "data/Storage/Difference.h"

#include <algorithm>
#include <set>

namespace velora {

namespace {

// Gives -1 for a row outside the table as well as for one left out, so callers need a single test.
qsizetype positionOf(const std::vector<qsizetype>& positions, qsizetype row)
{
    return row >= 0 && row < qsizetype(positions.size()) ? positions[size_t(row)] : -1;
}

} // namespace

std::optional<Difference> Difference::between(const std::optional<store::ChangeSet>& changes,
                                              const std::vector<qsizetype>& before,
                                              const std::vector<qsizetype>& after)
{
    if (!changes)
        return std::nullopt;
    // The sets serve the lookups of the walk and drop duplicates, so a row listed twice is
    // reported once.
    const std::set<qsizetype> deleted(changes->deletions.begin(), changes->deletions.end());
    const std::set<qsizetype> inserted(changes->insertions.begin(), changes->insertions.end());
    const std::set<qsizetype> modified(changes->modifications.begin(), changes->modifications.end());

    Difference difference;
    const auto remove = [&](qsizetype row) {
        if (const qsizetype position = positionOf(before, row); position >= 0)
            difference.removed.push_back(position);
    };
    const auto create = [&](qsizetype row) {
        if (const qsizetype position = positionOf(after, row); position >= 0)
            difference.created.push_back(position);
    };
    for (const qsizetype row : deleted)
        remove(row);
    for (const qsizetype row : inserted)
        create(row);

    // Rows neither deleted nor inserted keep their relative order: pair them up in order. A
    // row that was left out on one side and delivered on the other appears or disappears.
    qsizetype oldRow = 0;
    qsizetype newRow = 0;
    // With before {0, 1, -1}, after {0, 1} and row 0 deleted, removed already holds 0. The walk
    // pairs old rows 1 and 2 with new rows 0 and 1, and the second pair adds 1 to created.
    while (oldRow < qsizetype(before.size()) && newRow < qsizetype(after.size())) {
        if (deleted.count(oldRow)) {
            ++oldRow;
            continue;
        }
        if (inserted.count(newRow)) {
            ++newRow;
            continue;
        }
        const qsizetype was = before[size_t(oldRow)];
        const qsizetype is = after[size_t(newRow)];
        if (was >= 0 && is >= 0) {
            // Modifications are matched by the row in the new result, not the old one.
            if (modified.count(newRow))
                difference.updated.push_back(is);
        } else if (was >= 0) {
            difference.removed.push_back(was);
        } else if (is >= 0) {
            difference.created.push_back(is);
        }
        ++oldRow;
        ++newRow;
    }

    // The walk appends behind the explicit deletions and insertions, so the lists can be out of
    // order here.
    for (auto* positions : {&difference.created, &difference.removed, &difference.updated})
        std::sort(positions->begin(), positions->end());
    if (difference.created.empty() && difference.removed.empty() && difference.updated.empty())
        return std::nullopt;
    return difference;
}

} // namespace velora
