/*
 * Checks when the network activity indicator goes on and off as requests start, pause and end. The
 * tests post the HTTP client's notifications or move the count by hand, advance virtual time, and
 * compare the changes gathered in shown. The expected times put the start 1000 ms after activity
 * begins and the end 200 ms after the last request is done.
 */
#include "RepositoryFixture.h"

#include "data/Network/NetworkActivityManager.h"

namespace velora::test {
namespace {

class NetworkActivityManagerTest : public ::testing::Test, public VirtualTime {
public:
    enum class Kind { resumed, suspended, completed };
    struct Step {
        std::chrono::milliseconds at;
        Kind kind;
        const char* task;
    };

protected:
    NetworkActivityManagerTest()
    {
        manager.setNetworkActivityIndicatorVisibilityChanged([this](bool visible) {
            shown.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock()), visible);
        });
    }

    void run(const std::vector<Step>& steps)
    {
        for (const Step& step : steps) {
            // Moves the clock before posting, so delays that run out earlier take effect first.
            // Steps must be in ascending order and on the scheduler's own clock.
            scheduler->advanceTo(step.at);
            const QString& name = step.kind == Kind::resumed     ? HttpClient::taskResumedNotification
                                  : step.kind == Kind::suspended ? HttpClient::taskSuspendedNotification
                                                                 : HttpClient::taskCompletedNotification;
            NotificationCenter::defaultCenter().post(name, this, {{QStringLiteral("url"), QString::fromLatin1(step.task)}});
        }
        // Lets the delays still pending run out, so the next case starts with the indicator off.
        scheduler->advanceBy(10s);
    }

    NetworkActivityManager manager;
    std::vector<std::pair<std::chrono::milliseconds, bool>> shown;
};

using Kind = NetworkActivityManagerTest::Kind;
using Shown = std::vector<std::pair<std::chrono::milliseconds, bool>>;

// Times here count from the start of the case; the test shifts them to the running clock.
struct DelayCase {
    const char* name;
    std::vector<NetworkActivityManagerTest::Step> steps;
    Shown expected;
};

TEST_F(NetworkActivityManagerTest, TheIndicatorFollowsRequestsWithItsStartAndCompletionDelays)
{
    // In the third case the indicator would go off at 2200 ms, but b starts at 2100 ms and keeps
    // it on until 3100 + 200 = 3300 ms. A completion with nothing running must not take the count
    // below zero, or b would not show at 1100 ms. A request suspended at 400 ms and completed at
    // 600 ms counts down once; twice would reach zero while b still runs. Resuming at 700 ms does
    // not restart the delay, so the change still comes at 1000 ms.
    const DelayCase cases[] = {
        {"short request", {{0ms, Kind::resumed, "a"}, {500ms, Kind::completed, "a"}}, {}},
        {"long request", {{0ms, Kind::resumed, "a"}, {3000ms, Kind::completed, "a"}}, {{1000ms, true}, {3200ms, false}}},
        {"next request within the completion delay",
         {{0ms, Kind::resumed, "a"}, {2000ms, Kind::completed, "a"}, {2100ms, Kind::resumed, "b"}, {3100ms, Kind::completed, "b"}},
         {{1000ms, true}, {3300ms, false}}},
        {"completion with nothing running",
         {{0ms, Kind::completed, "a"}, {100ms, Kind::resumed, "b"}, {3100ms, Kind::completed, "b"}},
         {{1100ms, true}, {3300ms, false}}},
        {"overlapping requests",
         {{0ms, Kind::resumed, "a"}, {800ms, Kind::resumed, "b"}, {1500ms, Kind::completed, "a"}, {2500ms, Kind::completed, "b"}},
         {{1000ms, true}, {2700ms, false}}},
        {"suspended then completed counts down once",
         {{0ms, Kind::resumed, "a"}, {0ms, Kind::resumed, "b"}, {400ms, Kind::suspended, "a"}, {600ms, Kind::completed, "a"},
          {3000ms, Kind::completed, "b"}},
         {{1000ms, true}, {3200ms, false}}},
        {"suspended and resumed again",
         {{0ms, Kind::resumed, "a"}, {400ms, Kind::suspended, "a"}, {700ms, Kind::resumed, "a"}, {3000ms, Kind::completed, "a"}},
         {{1000ms, true}, {3200ms, false}}},
        {"suspended for longer than the start delay",
         {{0ms, Kind::resumed, "a"}, {400ms, Kind::suspended, "a"}, {2000ms, Kind::completed, "a"}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock runs on from case to case. If the first starts at 0 ms, its last step at 500
        // ms and the 10 s after it leave 10500 ms, so the next expects its first change at 11500
        // ms.
        const auto start = std::chrono::duration_cast<std::chrono::milliseconds>(scheduler->clock());
        shown.clear();
        std::vector<Step> steps = c.steps;
        for (Step& step : steps)
            step.at += start;
        run(steps);
        Shown expected = c.expected;
        for (auto& change : expected)
            change.first += start;
        EXPECT_EQ(shown, expected);
        EXPECT_FALSE(manager.isNetworkActivityIndicatorVisible());
    }
}

TEST_F(NetworkActivityManagerTest, WhileDisabledOnlyTheCountMoves)
{
    manager.setEnabled(false);
    run({{0ms, Kind::resumed, "a"}, {3000ms, Kind::completed, "a"}});
    EXPECT_TRUE(shown.empty());

    // One increment while disabled and one after enabling give a single change to visible, since
    // the indicator follows activity and not each step of the count.
    manager.incrementActivityCount();
    manager.setEnabled(true);
    manager.incrementActivityCount();
    scheduler->advanceBy(1s);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_TRUE(manager.isNetworkActivityIndicatorVisible());
}

TEST_F(NetworkActivityManagerTest, EverySubscriberSeesEachChangeFromTheNextOn)
{
    // The indicator is already on before anyone subscribes. Neither recorder may be told so, which
    // the size of 0 below checks.
    manager.incrementActivityCount();
    scheduler->advanceBy(1s);
    const auto first = std::make_shared<Recorder<bool>>();
    const auto second = std::make_shared<Recorder<bool>>();
    const rx::Disposable one = manager.networkActivityIndicatorVisible().subscribe([first](const bool& v) { (*first)(v); });
    const rx::Disposable two = manager.networkActivityIndicatorVisible().subscribe([second](const bool& v) { (*second)(v); });
    scheduler->advanceBy(1s);
    EXPECT_EQ(first->size(), 0u);

    manager.decrementActivityCount();
    scheduler->advanceBy(1s);
    // Leaves between the two changes, so second gets the false but not the true that follows.
    two.dispose();
    manager.incrementActivityCount();
    scheduler->advanceBy(2s);
    EXPECT_EQ(first->values(), (std::vector<bool>{false, true}));
    EXPECT_EQ(second->values(), (std::vector<bool>{false}));
    // The callback set in the constructor has seen on, off and on again, including the first
    // change that came before the subscriptions.
    EXPECT_EQ(shown.size(), 3u);
    one.dispose();
}

} // namespace
} // namespace velora::test
