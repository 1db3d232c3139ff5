/*
 * Tests swapping the source behind Clock::now(), first from one thread and then while another
 * thread keeps reading. An empty source brings back the steady clock, and the fixture does this
 * after each test so that virtual time can't leak into the next.
 */
#include "dispatch/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace velora::dispatch;
using namespace std::chrono_literals;

namespace {

class ClockSource : public ::testing::Test {
protected:
    void TearDown() override { Clock::setSource({}); }
};

TEST_F(ClockSource, SwapsBetweenVirtualAndRealTime)
{
    std::atomic<Clock::duration::rep> elapsed{0};
    const Clock::time_point origin{};
    // The source refers to locals, so it has to be replaced before the body ends; TearDown runs
    // only after they are gone.
    Clock::setSource([&] { return origin + Clock::duration(elapsed.load()); });
    EXPECT_EQ(Clock::now(), origin);
    elapsed = Clock::duration(5s).count();
    EXPECT_EQ(Clock::now(), origin + 5s);

    Clock::setSource({});
    const auto before = std::chrono::steady_clock::now();
    const auto now = Clock::now();
    EXPECT_GE(now, before);
    EXPECT_LE(now, std::chrono::steady_clock::now());
}

TEST_F(ClockSource, ReadersNeverSeeATornSource)
{
    // Virtual times before the steady clock's epoch, so they never pass for real ones.
    const auto origin = Clock::time_point{} - 100h;
    std::atomic<bool> done{false};
    std::atomic<bool> strange{false};
    std::thread reader([&] {
        while (!done) {
            const auto now = Clock::now();
            // A reading below the epoch must equal one of the two virtual times; origin + 3s, say,
            // would count as strange.
            if (now != origin + 1s && now != origin + 2s && now < Clock::time_point{})
                strange = true;
        }
    });
    for (int i = 0; i < 2000; ++i) {
        Clock::setSource([origin] { return origin + 1s; });
        Clock::setSource([origin] { return origin + 2s; });
        Clock::setSource({});
    }
    done = true;
    reader.join();
    EXPECT_FALSE(strange);
}

} // namespace
