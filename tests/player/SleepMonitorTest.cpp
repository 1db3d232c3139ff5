/*
 * Tests how the monitor merges several sleep sources into one stream of sleep and wake without
 * repeats. The fake sources are shared between the test and the monitor: the test reports through
 * them and reads back how often they were subscribed to and whether they still are. Subscribers
 * share one observation, which ends when the last one leaves or when the monitor is destroyed. One
 * test uses the monitor's own sources and checks that no session bus connection is attempted.
 */
#include "player/SleepMonitor.h"
#include "rx/Rx.h"
#include "support/UnaddressedSessionBus.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace velora;

namespace {

// A sleep source the test drives; it counts how often it is observed.
class FakeSleepSource final : public SleepEventSource {
public:
    rx::Observable<bool> sleeps() const override
    {
        // The count goes up on each subscription, not on each call of sleeps(), so it shows
        // whether the monitor shares its observation. The lambda holds this, so the source has to
        // outlive the stream.
        return subject_.asObservable().doOn({.onSubscribe = [this] { ++subscriptions; }});
    }
    void report(bool sleeping) const { subject_.onNext(sleeping); }
    bool observed() const { return subject_.hasObservers(); }

    mutable int subscriptions = 0;

private:
    rx::PublishSubject<bool> subject_;
};

// The values are used as indexes into sources, so there must be one fake for each of them.
enum Source { computer, screens, screenSaver };

struct Recorder {
    std::vector<std::string> events;
    rx::AnyObserver<bool> observer()
    {
        return rx::AnyObserver<bool>::withEventHandler([this](const rx::Event<bool>& event) {
            events.push_back(event.isNext() ? (event.element() ? "sleep" : "wake") : event.isCompleted() ? "completed" : "error");
        });
    }
};

class SleepMonitorTest : public ::testing::Test {
protected:
    std::vector<std::shared_ptr<FakeSleepSource>> sources{std::make_shared<FakeSleepSource>(), std::make_shared<FakeSleepSource>(),
                                                          std::make_shared<FakeSleepSource>()};
    // The copy converts the pointers to the base type but refers to the same objects, so what the
    // test reports is what the monitor hears.
    std::unique_ptr<SleepMonitor> monitor =
        std::make_unique<SleepMonitor>(std::vector<std::shared_ptr<SleepEventSource>>(sources.begin(), sources.end()));
    // Declared after the monitor so that it is destroyed first. The subscriptions then end before
    // the monitor completes its stream, and no event reaches a Recorder that is already gone.
    rx::DisposeBag bag;

    void report(Source source, bool sleeping) { sources[source]->report(sleeping); }
};

} // namespace

TEST_F(SleepMonitorTest, EveryKindOfSleepCountsOnceUntilTheNextWake)
{
    using Reports = std::vector<std::pair<Source, bool>>;
    using Events = std::vector<std::string>;
    const struct {
        const char* name;
        Reports reports;
        Events expected;
    } cases[] = {
        {"nothing reported", {}, {}},
        {"the computer sleeps and wakes twice", {{computer, true}, {computer, false}, {computer, true}, {computer, false}},
         {"sleep", "wake", "sleep", "wake"}},
        {"screens sleep, then the computer; then both wake", {{screens, true}, {computer, true}, {computer, false}, {screens, false}},
         {"sleep", "wake"}},
        {"the screen saver starts while the screens sleep; they wake", {{screens, true}, {screenSaver, true}, {screens, false}},
         {"sleep", "wake"}},
        {"the screen saver starts while the screens sleep; it stops", {{screens, true}, {screenSaver, true}, {screenSaver, false}},
         {"sleep", "wake"}},
        {"a wake without a sleep before it", {{computer, false}}, {"wake"}},
    };
    for (const auto& c : cases) {
        Recorder recorder;
        const auto subscription = monitor->isSleep().subscribe(recorder.observer());
        for (const auto& [source, sleeping] : c.reports)
            report(source, sleeping);
        EXPECT_EQ(recorder.events, c.expected) << c.name;
        // Leaving ends the observation, so the next case starts without a last value. Otherwise
        // the wake in the last row would be dropped as a repeat of the wake that ended the row
        // before.
        subscription.dispose();
    }
}

TEST_F(SleepMonitorTest, SubscribersShareOneObservation)
{
    Recorder first;
    Recorder second;
    monitor->isSleep().subscribe(first.observer()).disposed(bag);
    monitor->isSleep().subscribe(second.observer()).disposed(bag);

    report(screenSaver, true);
    report(computer, false);

    // Two subscribers but one subscription per source: the second one joins the observation that
    // is already running.
    for (const auto& source : sources)
        EXPECT_EQ(source->subscriptions, 1);
    EXPECT_EQ(first.events, (std::vector<std::string>{"sleep", "wake"}));
    EXPECT_EQ(second.events, first.events);
}

// The repeat filter starts over with a fresh observation, so its first element goes out even
// when it equals the last one of the observation before.
TEST_F(SleepMonitorTest, ASubscriberAfterAllHadLeftStartsAFreshObservation)
{
    Recorder first;
    auto subscription = monitor->isSleep().subscribe(first.observer());
    report(computer, true);
    subscription.dispose();
    // The sources are released as soon as the last subscriber leaves, not only when the monitor is
    // destroyed.
    EXPECT_FALSE(sources[computer]->observed());

    Recorder second;
    monitor->isSleep().subscribe(second.observer()).disposed(bag);
    report(computer, true);

    EXPECT_EQ(sources[computer]->subscriptions, 2);
    EXPECT_EQ(second.events, std::vector<std::string>{"sleep"});
}

TEST_F(SleepMonitorTest, TheStreamEndsWithTheMonitor)
{
    Recorder before;
    const auto stream = monitor->isSleep();
    stream.subscribe(before.observer()).disposed(bag);

    monitor.reset();
    Recorder after;
    stream.subscribe(after.observer()).disposed(bag);

    // The fake sources never complete by themselves, so the completion comes from the monitor's
    // end. The late subscriber must not start a new observation either, which the loop checks.
    EXPECT_EQ(before.events, std::vector<std::string>{"completed"});
    EXPECT_EQ(after.events, std::vector<std::string>{"completed"});
    for (const auto& source : sources)
        EXPECT_FALSE(source->observed());
}

TEST(SleepMonitor, WithoutASessionBusAddressTheSessionBusIsNotDialled)
{
    // Has to be in place before the monitor is built. The inner scope destroys the monitor before
    // the dials are counted, so its construction, subscription and destruction are all covered.
    const test::UnaddressedSessionBus unaddressed;
    {
        SleepMonitor monitor;
        monitor.isSleep().subscribe([](bool) {}).dispose();
    }
    EXPECT_EQ(unaddressed.dials(), 0);
}
