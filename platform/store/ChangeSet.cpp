#include "store/ChangeSet.h"

#include <QHash>
#include <algorithm>

namespace velora::store {

ChangeSet ChangeSet::between(const std::vector<std::int64_t>& before, const std::vector<std::int64_t>& after,
                             const QSet<std::int64_t>& changed)
{
    QHash<std::int64_t, qsizetype> oldIndex;
    oldIndex.reserve(qsizetype(before.size()));
    for (size_t i = 0; i < before.size(); ++i)
        oldIndex.insert(before[i], qsizetype(i));

    // Rows present in both, in new order, with their old index.
    std::vector<qsizetype> newIndexOfKept;
    std::vector<qsizetype> oldIndexOfKept;
    std::vector<bool> keptOld(before.size(), false);
    ChangeSet changes;
    for (size_t i = 0; i < after.size(); ++i) {
        const auto it = oldIndex.constFind(after[i]);
        if (it == oldIndex.constEnd()) {
            changes.insertions.push_back(qsizetype(i));
            continue;
        }
        newIndexOfKept.push_back(qsizetype(i));
        oldIndexOfKept.push_back(*it);
        keptOld[size_t(*it)] = true;
    }

    // The longest run of kept rows whose old indexes increase stays in place; every other kept
    // row moved (patience sorting, O(n log n)).
    const size_t n = oldIndexOfKept.size();
    std::vector<size_t> tails;  // tails[k]: position of the smallest tail of an increasing run of length k+1
    std::vector<std::ptrdiff_t> previous(n, -1);
    for (size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), oldIndexOfKept[i],
                                         [&](size_t position, qsizetype value) { return oldIndexOfKept[position] < value; });
        if (at != tails.begin())
            previous[i] = std::ptrdiff_t(*(at - 1));
        if (at == tails.end())
            tails.push_back(i);
        else
            *at = i;
    }
    std::vector<bool> stays(n, false);
    for (std::ptrdiff_t i = tails.empty() ? -1 : std::ptrdiff_t(tails.back()); i >= 0; i = previous[size_t(i)])
        stays[size_t(i)] = true;

    for (size_t i = 0; i < before.size(); ++i)
        if (!keptOld[i])
            changes.deletions.push_back(qsizetype(i));
    for (size_t i = 0; i < n; ++i) {
        if (!stays[i]) {
            changes.deletions.push_back(oldIndexOfKept[i]);
            changes.insertions.push_back(newIndexOfKept[i]);
        } else if (changed.contains(after[size_t(newIndexOfKept[i])])) {
            changes.modifications.push_back(newIndexOfKept[i]);
        }
    }
    std::sort(changes.deletions.begin(), changes.deletions.end());
    std::sort(changes.insertions.begin(), changes.insertions.end());
    return changes;
}

} // namespace velora::store
