/*
 * Checks how two ordered lists of row ids are turned into a ChangeSet: deletions are positions in
 * the old list, insertions and modifications positions in the new one, and a moved row counts as
 * both deleted and inserted.
 */
#include "store/ChangeSet.h"

#include <gtest/gtest.h>

namespace velora::store {
namespace {

struct Case {
    const char* name;
    std::vector<std::int64_t> before;
    std::vector<std::int64_t> after;
    QSet<std::int64_t> changed;
    ChangeSet expected;
};

TEST(ChangeSetTest, ComparesResultsByRow)
{
    // In "everything at once", ids 2 and 4 leave old rows 1 and 3, while 6 and the moved 4 enter
    // at new rows 0 and 1. The changed ids 3 and 5 stay in order, so they are modifications at new
    // rows 3 and 4.
    const std::vector<Case> cases = {
        {"unchanged", {1, 2, 3}, {1, 2, 3}, {}, {}},
        {"changed row outside the result", {1, 2, 3}, {1, 2, 3}, {9}, {}},
        {"modified", {1, 2, 3}, {1, 2, 3}, {2}, {{}, {}, {1}}},
        {"inserted", {1, 3}, {1, 2, 3, 4}, {2}, {{}, {1, 3}, {}}},
        {"deleted", {1, 2, 3}, {1, 3}, {2}, {{1}, {}, {}}},
        {"moved to the front", {1, 2, 3}, {3, 1, 2}, {}, {{2}, {0}, {}}},
        {"moved and modified shows as a move", {1, 2, 3}, {3, 1, 2}, {3}, {{2}, {0}, {}}},
        {"swapped", {1, 2}, {2, 1}, {}, {{1}, {0}, {}}},
        {"reversed", {1, 2, 3, 4}, {4, 3, 2, 1}, {}, {{1, 2, 3}, {0, 1, 2}, {}}},
        {"everything at once", {1, 2, 3, 4, 5}, {6, 4, 1, 3, 5}, {3, 5}, {{1, 3}, {0, 1}, {3, 4}}},
        {"from empty", {}, {7, 8}, {}, {{}, {0, 1}, {}}},
        {"to empty", {7, 8}, {}, {}, {{0, 1}, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ChangeSet actual = ChangeSet::between(c.before, c.after, c.changed);
        EXPECT_EQ(actual.deletions, c.expected.deletions);
        EXPECT_EQ(actual.insertions, c.expected.insertions);
        EXPECT_EQ(actual.modifications, c.expected.modifications);
    }
}

} // namespace
} // namespace velora::store
