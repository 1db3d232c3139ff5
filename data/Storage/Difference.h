#pragma once

#include "store/ChangeSet.h"

#include <QtGlobal>
#include <optional>
#include <vector>

namespace velora {

// The positions that changed between two lists a live stream delivered: `removed` in the
// previous list, `created` and `updated` in the new one.
struct Difference {
    std::vector<qsizetype> created;
    std::vector<qsizetype> removed;
    std::vector<qsizetype> updated;

    bool operator==(const Difference&) const = default;

    // The store's change set counts every row of a result, but the delivered lists leave out
    // the rows their mapper could not rebuild. `before` and `after` give, for each row of the
    // previous and the new result, its position in the delivered list or -1 when left out;
    // the difference is told in delivered positions, so it always indexes the lists the
    // subscriber holds. None without a change set, or when no delivered position changed.
    static std::optional<Difference> between(const std::optional<store::ChangeSet>& changes,
                                             const std::vector<qsizetype>& before,
                                             const std::vector<qsizetype>& after);
};

} // namespace velora
