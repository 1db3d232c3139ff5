/*
 * Checks how a store's change set, which counts stored rows, is turned into a Difference, which
 * counts places in the lists a subscriber received. The two differ as soon as a row is left out of
 * the delivered list. It is one table of cases with plain values and needs no store.
 */
#include "DataFixture.h"

#include <gtest/gtest.h>

namespace velora {
namespace {

using Positions = std::vector<qsizetype>;

// `before` and `after` hold one entry per stored row: its place in the delivered list, or -1 if it
// was left out. With {0, -1, 1}, stored row 2 is delivered at place 1.
struct DifferenceCase {
    const char* name;
    std::optional<store::ChangeSet> changes;
    Positions before;
    Positions after;
    std::optional<Difference> expected;
};

TEST(DifferenceTest, PositionsIndexTheDeliveredLists)
{
    // A modified row may count as something else for the subscriber: from -1 to a place it is
    // created, from a place to -1 it is removed. If nothing delivered has changed, the result is
    // nullopt and not an empty Difference.
    const DifferenceCase cases[] = {
        {"no change set", std::nullopt, {0, 1}, {0, 1}, std::nullopt},
        {"empty change set", store::ChangeSet{}, {0, 1}, {0, 1}, std::nullopt},
        {"every row delivered", store::ChangeSet{{1}, {0, 2}, {3}}, {0, 1, 2}, {0, 1, 2, 3}, Difference{{0, 2}, {1}, {3}}},
        // Rows left out (-1) were never seen by the subscriber.
        {"left-out row deleted", store::ChangeSet{{1}, {}, {}}, {0, -1, 1}, {0, 1}, std::nullopt},
        {"left-out row inserted", store::ChangeSet{{}, {0}, {}}, {0}, {-1, 0}, std::nullopt},
        {"left-out row modified", store::ChangeSet{{}, {}, {1}}, {0, -1}, {0, -1}, std::nullopt},
        {"later rows shift past a left-out one", store::ChangeSet{{}, {3}, {2}}, {0, -1, 1}, {0, -1, 1, 2}, Difference{{2}, {}, {1}}},
        {"a row becomes deliverable", store::ChangeSet{{}, {}, {1}}, {0, -1, 1}, {0, 1, 2}, Difference{{1}, {}, {}}},
        {"a row stops being deliverable", store::ChangeSet{{}, {}, {0}}, {0, 1}, {-1, 0}, Difference{{}, {0}, {}}},
        // Deleted by another write after the store notified: gone from the list without a change.
        {"a delivered row vanishes unannounced", store::ChangeSet{{}, {}, {1}}, {0, 1, 2}, {0, 1, -1}, Difference{{}, {2}, {1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Difference::between(c.changes, c.before, c.after), c.expected);
    }
}

} // namespace
} // namespace velora
