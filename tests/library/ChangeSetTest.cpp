/*
 * Checks that a ChangeSet keeps each id in either its inserted or its removed set, according to
 * the last edit, and that an edit returns a new value.
 */
#include "screens/library/ChangeSet.h"

#include <gtest/gtest.h>

using namespace velora;
using Action = ChangeSet::Action;

TEST(ChangeSet, TheLastEditOfAnIdDecidesItsSet)
{
    struct Case {
        const char* name;
        std::vector<Action> edits;
        ChangeSet expected;
    };
    const std::vector<Case> cases = {
        {"insert then remove", {Action::insert("A"), Action::remove("A")}, {{}, {"A"}}},
        {"remove then insert", {Action::remove("A"), Action::insert("A")}, {{"A"}, {}}},
        {"insert twice", {Action::insert("A"), Action::insert("A")}, {{"A"}, {}}},
        {"remove an unknown id", {Action::remove("B")}, {{}, {"B"}}},
        {"case matters", {Action::insert("A"), Action::remove("a")}, {{"A"}, {"a"}}},
        {"others are kept", {Action::insert("A"), Action::remove("B"), Action::insert("C")}, {{"A", "C"}, {"B"}}},
    };
    for (const auto& c : cases) {
        // The first edit builds the set and the rest are folded in one by one. For "remove then
        // insert" that gives {{}, {"A"}} and then {{"A"}, {}}: the id moves across instead of
        // standing in both.
        ChangeSet change(c.edits.front());
        for (std::size_t i = 1; i < c.edits.size(); ++i)
            change = c.edits[i].kind == Action::Kind::insert ? change.insert(c.edits[i].id) : change.remove(c.edits[i].id);
        EXPECT_EQ(change, c.expected) << c.name;
    }
}

TEST(ChangeSet, EditsLeaveTheReceiverAsItWas)
{
    const ChangeSet before(Action::remove("A"));
    const ChangeSet after = before.insert("A");
    EXPECT_EQ(before, (ChangeSet{{}, {"A"}}));
    EXPECT_EQ(after, (ChangeSet{{"A"}, {}}));
}
