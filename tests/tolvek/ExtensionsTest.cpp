/*
 * Exercises generic container helpers on Qt and standard types: configuring in place or by copy,
 * finding and splitting in sequences, walking optionals as ranges, merging and mapping
 * dictionaries, and removing and moving within arrays. Predicates that count or record their calls
 * pin how often elements are asked, not just the result. Helpers that stop the program run as
 * death tests, whose patterns are matched against what the dying process writes to stderr.
 */
#include "Tolvek/Array.h"
#include "Tolvek/Dictionary.h"
#include "Tolvek/Optional.h"
#include "Tolvek/Sequence.h"
#include "Tolvek/Then.h"
#include "Tolvek/Undefined.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

using namespace velora;

namespace {
struct Counter {
    int value = 0;
};
const auto isEven = [](int n) { return n % 2 == 0; };
} // namespace

TEST(Then, ConfiguresObjectsInPlaceAndValuesAsCopies)
{
    // Shared and raw pointers come back as the same pointer, so the change shows through the
    // caller's own handle. The vector further down is a value: the change lands in a copy and the
    // original keeps 1, 2.
    auto object = std::make_shared<Counter>();
    const auto configured = then(object, [](Counter& c) { c.value = 5; });
    EXPECT_EQ(configured.get(), object.get());
    EXPECT_EQ(object->value, 5);

    Counter plain;
    Counter* same = then(&plain, [](Counter& c) { c.value = 7; });
    EXPECT_EQ(same, &plain);
    EXPECT_EQ(plain.value, 7);

    const std::vector<int> original{1, 2};
    const auto changed = then(original, [](std::vector<int>& v) { v.push_back(3); });
    EXPECT_EQ(changed, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(original, (std::vector<int>{1, 2}));
}

TEST(Sequence, FindStopsAtTheFirstMatch)
{
    EXPECT_EQ(find(std::vector<int>{}, isEven), std::nullopt);

    std::vector<int> asked;
    // The walk ends on the match itself: 1 is refused, 2 accepted, and 3 and 4 are not asked.
    const auto found = find(QList<int>{1, 2, 3, 4}, [&](int n) {
        asked.push_back(n);
        return isEven(n);
    });
    EXPECT_EQ(found, 2);
    EXPECT_EQ(asked, (std::vector<int>{1, 2}));
}

TEST(Sequence, ExcludeAndPartitionKeepOrderAndAskOncePerElement)
{
    const std::vector<int> numbers{1, 2, 3, 4};
    int calls = 0;
    const auto counted = [&](int n) {
        ++calls;
        return isEven(n);
    };
    EXPECT_EQ(exclude(numbers, counted), (std::vector<int>{1, 3}));
    EXPECT_EQ(calls, 4);

    calls = 0;
    // One walk fills both halves: four calls for four elements, where excluding twice with
    // opposite predicates would take eight.
    const auto [even, odd] = partition(numbers, counted);
    EXPECT_EQ(even, (std::vector<int>{2, 4}));
    EXPECT_EQ(odd, (std::vector<int>{1, 3}));
    EXPECT_EQ(calls, 4);
    EXPECT_EQ(numbers, (std::vector<int>{1, 2, 3, 4}));

    const auto [none, nothing] = partition(std::vector<int>{}, isEven);
    EXPECT_TRUE(none.empty());
    EXPECT_TRUE(nothing.empty());
}

TEST(Sequence, AThrowingPredicateStopsTheWalk)
{
    const std::vector<int> numbers{1, 2, 3};
    int calls = 0;
    const auto failsOnTwo = [&](int n) {
        ++calls;
        if (n == 2)
            throw std::runtime_error("bad element");
        return false;
    };
    EXPECT_THROW(find(numbers, failsOnTwo), std::runtime_error);
    EXPECT_THROW(exclude(numbers, failsOnTwo), std::runtime_error);
    EXPECT_THROW(partition(numbers, failsOnTwo), std::runtime_error);
    // Each of the three helpers asks about 1, then throws on 2 without reaching 3, so 3 x 2 = 6
    // calls.
    EXPECT_EQ(calls, 6);
}

TEST(Optional, IsASequenceOfZeroOrOneElement)
{
    std::optional<int> empty;
    int runs = 0;
    for (int n : asSequence(empty))
        runs += n;
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(isEmpty(empty));

    std::optional<int> held = 4;
    // Binding by reference writes into the optional itself: after one pass the 4 in `held` is 5.
    for (int& n : asSequence(held)) {
        ++runs;
        n = 5;
    }
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(held, 5);
    EXPECT_TRUE(isNonEmpty(held));
}

TEST(Dictionary, PlusLetsTheRightOperandWin)
{
    const QMap<QString, int> left{{"a", 1}, {"b", 2}};
    const QMap<QString, int> right{{"b", 3}};
    EXPECT_EQ((left + right), (QMap<QString, int>{{"a", 1}, {"b", 3}}));
    EXPECT_EQ(left, (QMap<QString, int>{{"a", 1}, {"b", 2}}));
    EXPECT_EQ((QMap<QString, int>{} + right), right);

    const std::unordered_map<std::string, int> standard{{"a", 1}, {"b", 2}};
    const std::unordered_map<std::string, int> later{{"b", 3}};
    EXPECT_EQ(standard + later, (std::unordered_map<std::string, int>{{"a", 1}, {"b", 3}}));
}

TEST(Dictionary, BuildingFromPairsLetsTheLaterPairWin)
{
    const std::vector<std::pair<QString, int>> pairs{{"k", 1}, {"k", 2}};
    EXPECT_EQ((makeDictionary<QHash<QString, int>>(pairs)), (QHash<QString, int>{{"k", 2}}));
}

TEST(Dictionary, MapsAndFiltersEntries)
{
    const QMap<QString, int> numbers{{"a", 1}, {"b", 2}, {"c", 3}};
    EXPECT_EQ(mapValues(numbers, [](int n) { return n * 10; }), (QMap<QString, int>{{"a", 10}, {"b", 20}, {"c", 30}}));

    // "a" and "c" both land on "odd": the later entry in iteration order wins.
    const auto byParity = mapEntries(numbers, [](const QString& key, int n) {
        return std::pair{QString(n % 2 ? "odd" : "even"), key};
    });
    EXPECT_EQ(byParity, (QMap<QString, QString>{{"even", "b"}, {"odd", "c"}}));

    // A null result drops the entry, so 1 and 3 vanish. A returned pair may change the key type
    // too, here from QString to int.
    const auto evenOnly = flatMapEntries(numbers, [](const QString& key, int n) -> std::optional<std::pair<int, QString>> {
        if (n % 2)
            return std::nullopt;
        return std::pair{n, key};
    });
    EXPECT_EQ(evenOnly, (QMap<int, QString>{{2, "b"}}));

    const std::map<std::string, int> standard{{"a", 1}, {"b", 2}};
    EXPECT_EQ(filterEntries(standard, [](const std::string&, int n) { return n > 1; }),
              (std::map<std::string, int>{{"b", 2}}));
}

TEST(Array, RemoveTakesOnlyTheFirstEqualElement)
{
    std::vector<std::string> letters{"a", "b", "c", "b"};
    remove(letters, std::string("b"));
    EXPECT_EQ(letters, (std::vector<std::string>{"a", "c", "b"}));
    remove(letters, std::string("z"));
    EXPECT_EQ(letters, (std::vector<std::string>{"a", "c", "b"}));
}

TEST(Array, RearrangeMovesOneElement)
{
    // `to` is the index at which the element ends up, not the old position it is inserted before:
    // moving 0 to 2 turns a, b, c, d into b, c, a, d.
    struct Case {
        std::ptrdiff_t from, to;
        QList<QString> expected;
    };
    for (const auto& c : {Case{0, 2, {"b", "c", "a", "d"}}, Case{3, 0, {"d", "a", "b", "c"}},
                          Case{0, 3, {"b", "c", "d", "a"}}}) {
        QList<QString> letters{"a", "b", "c", "d"};
        rearrange(letters, c.from, c.to);
        EXPECT_EQ(letters, c.expected) << c.from << " -> " << c.to;
    }
}

TEST(ArrayDeathTest, RearrangeRejectsEqualOrInvalidIndices)
{
    // With three elements the valid indices are 0 to 2, so 3 is already one too far. Equal indices
    // stop the program as well, rather than pass as a move that changes nothing.
    std::vector<int> numbers{1, 2, 3};
    EXPECT_DEATH(rearrange(numbers, 1, 1), "rearrange from 1 to 1");
    EXPECT_DEATH(rearrange(numbers, 0, 3), "rearrange from 0 to 3");
    EXPECT_DEATH(rearrange(numbers, -1, 0), "rearrange from -1 to 0");
}

namespace catalogue {
// Gives the tests below a type with a namespace to strip.
struct Section {};
} // namespace catalogue

TEST(Undefined, NamesTheTypeWithoutItsNamespaces)
{
    EXPECT_EQ(unqualifiedTypeName(typeid(catalogue::Section)), "Section");
    EXPECT_EQ(unqualifiedTypeName(typeid(int)), "int");
    // Qualifiers go inside template arguments as well: both `std::` and `catalogue::` disappear.
    EXPECT_EQ(unqualifiedTypeName(typeid(std::optional<catalogue::Section>)), "optional<Section>");
}

TEST(UndefinedDeathTest, StopsWithTheTypeTheHintAndTheCaller)
{
    // The pattern leaves the directory and the line number open, so building elsewhere or moving
    // the test within the file does not break it.
    EXPECT_DEATH(undefined<catalogue::Section>(), "Fatal error: undefined Section: file .*ExtensionsTest\\.cpp, line [0-9]+");
    EXPECT_DEATH(undefined<int>("no footer"), "Fatal error: undefined int: no footer: file .*ExtensionsTest\\.cpp, line");
}
