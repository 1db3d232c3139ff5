/*
 * Checks the value types that navigation rests on: routes, transitions and the state that holds
 * the stacks of screens. The state cases build stacks from `entry` and chain `replace` and
 * `dropLast`, each of which returns a new state and leaves the one it was called on as it was.
 * Controller pointers then show which entries were carried over.
 */
#include "navigation/Route.h"
#include "navigation/State.h"
#include "kit/ViewController.h"

#include <gtest/gtest.h>
#include <unordered_set>

using namespace velora;

// The kind of route always counts, the payload just in part. Search ignores its query and flag,
// and an account route ignores which page it names, so "cats" equals "dogs" and sign-in equals
// profile. An image in collection "x" differs from the same image in "y", and a collection differs
// from a favorites collection with the same id.
TEST(Route, EqualityComparesOnlyThePayloadsThatNameAScreen)
{
    struct Case {
        Route left;
        Route right;
        bool equal;
    };
    const std::vector<Case> cases{
        {Route::search("cats", false), Route::search("dogs", true), true},
        {Route::search("", false), Route::search("anything", true), true},
        {Route::auth(AuthRoute::signIn), Route::auth(AuthRoute::profile), true},
        {Route::image("a", "x"), Route::image("a", "y"), false},
        {Route::image("a", "x"), Route::image("a", "x"), true},
        {Route::collection("c"), Route::favoritesCollection("c"), false},
        {Route::collection("c"), Route::collection("c"), true},
        {Route::section("s"), Route::section("t"), false},
        {Route::category("k"), Route::category("k"), true},
        {Route::explore(), Route::explore(), true},
        {Route::explore(), Route::roll(), false},
        {Route::categories(), Route::profile(), false},
    };
    for (const auto& each : cases)
        EXPECT_EQ(each.left == each.right, each.equal) << each.left.name().toStdString() << " vs " << each.right.name().toStdString();
}

TEST(Route, OnlyTheTabRoutesAreRoots)
{
    for (const auto& root : {Route::explore(), Route::roll(), Route::favorites()})
        EXPECT_TRUE(root.isRoot());
    // The initial route counts as a non-root too, although it comes before any tab.
    for (const auto& other : {Route::categories(), Route::initial(), Route::section("s"), Route::image("i", "c"),
                              Route::search("q", false), Route::auth(AuthRoute::signUp), Route::tutorial()})
        EXPECT_FALSE(other.isRoot()) << other.name().toStdString();
}

TEST(Route, PayloadsPassThroughUnchanged)
{
    // Mixes path, query and quote characters with a line break, then adds 5000 non-Latin
    // characters. The "%00" is three plain characters, not a null.
    const QString odd = QStringLiteral("a/../b?c=d&e;\n'\"%00") + QString(5000, QChar(0x4e2d));
    // Reads the field itself, since comparing two search routes would pass whatever the query.
    EXPECT_EQ(Route::search(odd, true).query, odd);
    EXPECT_EQ(Route::image(odd, odd).collectionID, odd);
}

// Pins the first and last positions, 0 and 4. The set shows that the five values stay distinct.
TEST(Transition, HashIsTheCasePosition)
{
    EXPECT_EQ(std::hash<Transition>()(Transition::none), 0u);
    EXPECT_EQ(std::hash<Transition>()(Transition::pop), 4u);
    const std::unordered_set<Transition> all{Transition::none, Transition::modal, Transition::replace, Transition::push,
                                             Transition::pop};
    EXPECT_EQ(all.size(), 5u);
}

namespace {

// Gives each entry a controller of its own, so pointer comparisons can tell a kept entry from one
// made anew.
State::Entry entry(const Route& route)
{
    return {route, std::make_shared<kit::ViewController>()};
}

} // namespace

TEST(State, ReplaceAppendsANewRootOrReplacesTheStackWithThatRoot)
{
    const State empty;
    // An index of -1 marks a state without stacks. The first `replace` moves it to 0.
    EXPECT_EQ(empty.actualStackIndex, -1);
    const State one = empty.replace({entry(Route::explore())}, Route::explore());
    EXPECT_EQ(one.actualStackIndex, 0);
    EXPECT_FALSE(one.returnable);

    // Neither roll nor favorites has a stack yet, so each is appended and becomes the current one,
    // leaving the index at 2.
    State three = one.replace({entry(Route::roll())}, Route::roll()).replace({entry(Route::favorites())}, Route::favorites());
    const auto firstController = three.stacks[0][0].second;
    const auto thirdController = three.stacks[2][0].second;
    // The stack keeps the existing roll entry at the bottom. That root is what `replace` looks
    // for, so it finds the stack at index 1, swaps it there and makes it current, while the stacks
    // at 0 and 2 keep their controllers.
    const State::Stack rollStack{three.stacks[1][0], entry(Route::collection("c"))};
    const State replaced = three.replace(rollStack, Route::collection("c"));
    EXPECT_EQ(replaced.actualStackIndex, 1);
    EXPECT_TRUE(replaced.returnable);
    EXPECT_EQ(replaced.recentRoute, Route::collection("c"));
    EXPECT_EQ(replaced.stacks[0][0].second, firstController);
    EXPECT_EQ(replaced.stacks[2][0].second, thirdController);
    EXPECT_EQ(replaced.stacks[1].size(), 2u);
    EXPECT_EQ(three.stacks[1].size(), 1u) << "the state the operation was called on is unchanged";
    EXPECT_EQ(three.actualStackIndex, 2);

    // A single entry normally gives `returnable` false. The third argument sets it to true
    // regardless.
    EXPECT_TRUE(one.replace({entry(Route::explore())}, Route::explore(), true).returnable);
}

TEST(State, DropLastMakesTheEntryBelowTheRecentRoute)
{
    const State::Stack stack{entry(Route::explore()), entry(Route::collection("a")), entry(Route::image("i", "a"))};
    const State state = State().replace(stack, Route::image("i", "a"));
    // Three entries become two, then one. `returnable` stays true while something lies below the
    // top entry and turns false at the root.
    const State two = state.dropLast(state.actualStack());
    EXPECT_EQ(two.actualStack().size(), 2u);
    EXPECT_EQ(two.recentRoute, Route::collection("a"));
    EXPECT_TRUE(two.returnable);
    const State root = two.dropLast(two.actualStack());
    EXPECT_EQ(root.actualStack().size(), 1u);
    EXPECT_EQ(root.recentRoute, Route::explore());
    EXPECT_FALSE(root.returnable);
    EXPECT_EQ(state.actualStack().size(), 3u);
    EXPECT_EQ(root.controllers(), std::vector{stack[0].second});
}

// An empty stack has no root to file it under, and dropping the last entry of a one-entry stack
// would leave such a stack, so both calls end the process with their own message.
TEST(StateDeathTest, GuardsItsInvariants)
{
    EXPECT_DEATH(State().replace({}, Route::explore()), "Error: replaced stack doesn't contain any element");
    const State state = State().replace({entry(Route::explore())}, Route::explore());
    EXPECT_DEATH(state.dropLast(state.actualStack()), "Error: dropped stack contains only one element");
}
