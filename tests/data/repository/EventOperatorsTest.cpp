/*
 * Checks the operators that cut a stream of events down to the part a caller wants: a leading
 * value, the errors, or the values without the empty ones. Each test feeds a fixed list through an
 * operator and compares what elements() gathered.
 */
#include "RepositoryFixture.h"

#include "data/Repository/EventOperators.h"
#include "foundation/Error.h"

namespace velora::test {
namespace {

using Event = rx::Event<std::optional<int>>;

template <class T>
std::vector<T> elements(const rx::Observable<T>& stream)
{
    // Read right after subscribing, so this suits only streams that emit everything during
    // subscribe().
    std::vector<T> values;
    stream.subscribe([&values](const T& value) { values.push_back(value); });
    return values;
}

// Exception pointers are equal when they refer to the same exception object, so input and expected
// events share this one.
const std::exception_ptr kFailure = std::make_exception_ptr(Error("failed"));

TEST(EventOperators, TriggerFiresForAcceptedElements)
{
    const auto signal = trigger(rx::Observable<bool>::from({true, false, true}), [](bool reachable) { return reachable; });
    EXPECT_EQ(elements(signal).size(), 2u);
}

TEST(EventOperators, FirstAndFirstNotNilTakeOnlyALeadingValue)
{
    const auto events = [](std::vector<Event> list) { return rx::Observable<Event>::from(std::move(list)); };
    EXPECT_EQ(elements(first(events({Event::next(1), Event::next(2)}))), (std::vector<std::optional<int>>{1}));
    // The operator does not search on: the 2 behind the leading error is not taken.
    EXPECT_TRUE(elements(first(events({Event::error(kFailure), Event::next(2)}))).empty());
    EXPECT_EQ(elements(firstNotNil(events({Event::next(3), Event::next(4)}))), std::vector<int>{3});
    EXPECT_TRUE(elements(firstNotNil(events({Event::next(std::nullopt), Event::next(4)}))).empty());
}

TEST(EventOperators, ErrorsAndFilterNilSortEvents)
{
    const auto events = rx::Observable<Event>::from(
        {Event::next(1), Event::next(std::nullopt), Event::error(kFailure), Event::next(2), Event::completed()});
    EXPECT_EQ(elements(errors(events)), std::vector<Event>{Event::error(kFailure)});
    EXPECT_EQ(elements(filterNil(events)), (std::vector<rx::Event<int>>{rx::Event<int>::next(1), rx::Event<int>::next(2)}));
}

} // namespace
} // namespace velora::test
