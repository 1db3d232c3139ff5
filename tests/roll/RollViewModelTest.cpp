/*
 * Checks the view models behind the Roll screen (its sections, header, items and settings) along
 * with the texts they show for durations. Most tests build a model from a RollFixture, push values
 * into the subjects of its fakes, advance the fixture's scheduler and compare what `record`
 * collected, or what the fakes noted, with the expected list. Subscriptions come before the pushes
 * they observe, because several streams do not replay earlier values. Time in those tests moves
 * only when the scheduler is advanced. The threading test is the exception: it builds its services
 * by hand and waits on a real queue.
 */
#include "RollFixture.h"

#include "Analytics/TrackerService.h"
#include "Menu/MenuViewModel.h"
#include "account/SharingSource.h"
#include "screens/roll/RollTexts.h"
#include "screens/roll/RollViewModelHeader.h"
#include "screens/roll/RollViewModelImpl.h"
#include "screens/roll/RollViewModelItemImpl.h"
#include "screens/roll/RollViewModelMainSection.h"
#include "screens/roll/RollViewModelTopSection.h"
#include "screens/roll/RollViewModelContentHeaderImp.h"
#include "screens/roll/RollViewModelMainSectionImp.h"
#include "screens/roll/RollViewModelTopSectionImp.h"
#include "screens/roll/RollViewModelSettings.h"
#include "screens/roll/RollViewModelSettingsImpl.h"
#include "support/TestSupport.h"

#include <QThread>
#include <atomic>

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

namespace velora {

using namespace std::chrono_literals;
using test::record;
using test::RollFixture;

namespace {

// The metadata expected with the commands sent from the Roll. Comparisons use the whole map, so an
// additional key would fail them as surely as a wrong source.
QVariantMap rollMeta()
{
    return QVariantMap{{QStringLiteral("source"), QStringLiteral("Roll")}};
}

// Publishes its changes on the serial queue "queue.changes", as the player does, and notes the
// thread that asks for a picture's state: the thread the item models are made on.
class QueuedPlayer final : public QueuePlayerProtocol {
public:
    // Tests push through this inner fake. Apart from the queue hop in `changes` and the note taken
    // in `paperState`, the wrapper hands everything straight on to it.
    test::FakeQueuePlayer base;
    // Written on the queue's thread and read on the test's, hence the atomic. Holding it by
    // pointer lets the const `paperState` store into it. Null means that no item has asked for its
    // state yet.
    std::shared_ptr<std::atomic<QThread*>> madeOn = std::make_shared<std::atomic<QThread*>>(nullptr);

    // `observeOn` moves delivery to the serial queue, so work downstream runs there until another
    // operator switches threads. Without the hop, a push from the test would be handled on the
    // test's own thread and the two threads could not be told apart.
    rx::Observable<RollChanges> changes() const override
    {
        return base.changes().observeOn(rx::Schedulers::serial("queue.changes", dispatch::Qos::UserInteractive));
    }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return base.desktops(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return base.playerStatus(); }
    rx::Observable<double> totalDuration() const override { return base.totalDuration(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return base.wallpaperSet(); }
    rx::ControlProperty<double> interval() const override { return base.interval(); }
    rx::ControlProperty<PlayerMode> playerMode() const override { return base.playerMode(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return base.rotateMode(); }
    rx::Observable<PaperState> paperState(const QString& c, const QString& i) const override
    {
        madeOn->store(QThread::currentThread());
        return base.paperState(c, i);
    }
    rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const override { return base.next(meta); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const override { return base.toggle(meta); }
};

} // namespace

// The test's own thread plays the main thread. One change is pushed from it, the items are
// expected to be built on the queue, and the finished sections are expected back on the thread
// that pushed.
TEST(RollViewModel, ModelsAreMadeOnThePlayersQueueAndDeliveredOnTheMainThread)
{
    auto player = std::make_shared<QueuedPlayer>();
    RollServices services;
    services.player = player;
    services.queueService = std::make_shared<test::FakeQueueService>();
    services.router = std::make_shared<test::FakeRouter>();
    services.tracker = std::make_shared<test::FakeTrackerService>();
    services.repository = std::make_shared<test::FakeRepository>();
    services.reachability = std::make_shared<test::FakeReachability>();
    services.preferences = std::make_shared<test::RollPreferences>();
    RollViewModelImpl model(services);
    std::atomic<QThread*> deliveredOn = nullptr;
    // Declared after the model and `deliveredOn`, so it is destroyed first and ends the
    // subscription before the variable its callback writes to goes away.
    rx::DisposeBag bag;
    model.sections().drive([&](const RollSections&) { deliveredOn = QThread::currentThread(); }).disposed(bag);
    player->base.changesSubject.onNext(test::changesOf({QStringLiteral("a")}, {}));
    // Delivery crosses threads, so its result cannot be read right after the push. The assertion
    // ends the test if nothing arrives, since the comparisons below would then mean nothing.
    ASSERT_TRUE(test::waitUntil([&] { return deliveredOn.load() != nullptr; }));
    EXPECT_EQ(deliveredOn.load(), QThread::currentThread());
    ASSERT_NE(player->madeOn->load(), nullptr);
    EXPECT_NE(player->madeOn->load(), QThread::currentThread()) << "the item models are made on the player's queue";
}

// Seconds are rounded up first, and then only the largest whole unit is kept, rounded down. So
// 59.5 becomes 60 and reads as 1 minute, and 3598.9 becomes 3599 and stays at 59 minutes, while
// 5400 is one and a half hours and reads as 1 hour. Negative input counts as zero.
TEST(RollTexts, TotalAndRemainingTimesCountWholeSecondsRoundedUp)
{
    const struct {
        double seconds;
        const char* total;
        const char* remaining;
    } cases[] = {
        {0, "for 0 seconds", "0s"},
        {-0.5, "for 0 seconds", "0s"},
        {0.2, "for 1 second", "1s"},
        {1, "for 1 second", "1s"},
        {45, "for 45 seconds", "45s"},
        {59.5, "for 1 minute", "1m"},
        {3598.9, "for 59 minutes", "59m"},
        {3599, "for 59 minutes", "59m"},
        {3600, "for 1 hour", "1h"},
        {5400, "for 1 hour", "1h"},
        {10800, "for 3 hours", "3h"},
        {86399, "for 23 hours", "23h"},
        {86400, "for 1 day", "1d"},
        {172800, "for 2 days", "2d"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rollTotalTimeText(c.seconds), QLatin1String(c.total)) << c.seconds;
        EXPECT_EQ(rollRemainingTimeText(c.seconds), QLatin1String(c.remaining)) << c.seconds;
    }
    // Values that cannot be turned into a count of seconds give an empty text, not "0s". 1e300 is
    // finite but far beyond what a 64-bit integer holds, so a check for NaN and infinity alone
    // would not cover it.
    for (double bad : {std::nan(""), std::numeric_limits<double>::infinity(), 1e300}) {
        EXPECT_TRUE(rollTotalTimeText(bad).isEmpty());
        EXPECT_TRUE(rollRemainingTimeText(bad).isEmpty());
    }
}

// The floor of the slider value picks the interval, with a gap at 6: 3.5 floors to 3 and gives
// index 3, 6.0 and 6.99 give nothing, and 7.0 gives index 6. Values below 0, from 8 up, or not
// finite also give nothing.
TEST(RollSettings, SliderValuesNameTheIntervalOfTheirFloor)
{
    const auto& all = RotateInterval::allCases();
    const struct {
        double value;
        int index;  // -1: none
    } cases[] = {{0.0, 0}, {1.1667, 1}, {7.0 / 3, 2}, {3.5, 3}, {5.8333, 5}, {6.0, -1}, {6.99, -1},
                 {7.0, 6}, {-0.5, -1}, {8.0, -1}, {std::nan(""), -1}, {-std::numeric_limits<double>::infinity(), -1}};
    for (const auto& c : cases) {
        const auto interval = rotateIntervalFromValue(c.value);
        // The sign is tested before indexing, because casting -1 to `size_t` would produce a huge
        // index.
        if (c.index < 0)
            EXPECT_FALSE(interval.has_value()) << c.value;
        else
            EXPECT_EQ(interval, all[std::size_t(c.index)]) << c.value;
    }
    // Guards the two conversions against drifting apart: whatever place `sliderValueOf` gives an
    // interval must floor back to that same interval, including the one that sits beyond the gap.
    for (std::size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(rotateIntervalFromValue(sliderValueOf(all[i])), all[i]) << "every resting place maps back";
}

// Each setting is checked in both directions: what the player or the preference reports must reach
// the recorded stream, and what is written to the setting must reach the player's write list or
// come back from the preference.
TEST(RollSettings, ReadAndWriteThePlayerAndThePreference)
{
    RollFixture f;
    RollViewModelSettingsImpl settings(f.services());
    auto delays = record(settings.rotateDelay().asObservable(), f.bag);
    auto modes = record(settings.rotateMode().asObservable(), f.bag);
    auto allDesktops = record(settings.supportAllDesktops().asObservable(), f.bag);

    // 600 seconds matches no interval, so it yields no value and the one-day value that follows is
    // the only one recorded.
    f.player->intervalSubject.onNext(600);
    f.player->intervalSubject.onNext(RotateInterval(RotateInterval::Case::oneDay).rawValue());
    EXPECT_EQ(*delays, std::vector<RotateInterval>{RotateInterval::Case::oneDay}) << "unknown seconds are dropped";
    // Writing goes the other way through the same conversion: the player receives the interval's
    // raw number of seconds, not the case.
    settings.rotateDelay().onNext(RotateInterval::Case::oneWeek);
    EXPECT_EQ(*f.player->intervalWrites, std::vector<double>{RotateInterval(RotateInterval::Case::oneWeek).rawValue()});

    f.player->rotateModeSubject.onNext(RotateMode::forced(RotateMode::oneAtTime()));
    // Both lists are compared after this write. The read side still holds just the forced mode the
    // player reported, so a write goes to the player without being echoed to readers.
    settings.rotateMode().onNext(RotateMode::fewAtTime());
    EXPECT_EQ(*modes, std::vector<RotateMode>{RotateMode::forced(RotateMode::oneAtTime())});
    EXPECT_EQ(*f.player->rotateModeWrites, std::vector<RotateMode>{RotateMode::fewAtTime()});

    // The expected list starts with false because the stored value arrives on subscription. The
    // true comes from this write and the last false from changing the preference directly, so
    // readers follow the preference whoever changes it.
    settings.supportAllDesktops().onNext(true);
    f.preferences->allDesktops.onNext(false);
    EXPECT_EQ(*allDesktops, (std::vector<bool>{false, true, false}));
}

// The first list given to `changesOf` holds the pictures on desktops and the second those waiting.
// They become the first and second section of the pair.
TEST(RollViewModel, SectionsFollowThePlayersChanges)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    auto sections = record(model.sections().asObservable(), f.bag);
    auto empty = record(model.isEmpty(), f.bag);

    // The same id is used twice on purpose: merging items by id would lose one of the two screens.
    // The second change has no desktops but two waiting pictures, which must still count as empty.
    f.player->changesSubject.onNext(test::changesOf({QStringLiteral("a"), QStringLiteral("a")}, {QStringLiteral("w")}));
    f.player->changesSubject.onNext(test::changesOf({}, {QStringLiteral("w1"), QStringLiteral("w2")}));
    // Sections are delivered through the scheduler, so nothing can be compared before it moves.
    // Both changes then arrive separately; the later one does not replace the earlier.
    f.scheduler->advanceBy(1ms);

    ASSERT_EQ(sections->size(), 2u);
    const auto& [top, main] = sections->front();
    EXPECT_EQ(top->id(), QStringLiteral("Top"));
    EXPECT_EQ(main->id(), QStringLiteral("Main"));
    EXPECT_EQ(top->items().size(), 2u) << "one picture on two screens is two items";
    EXPECT_EQ(main->items().size(), 1u);
    EXPECT_EQ(sections->back().second->items().size(), 2u);
    EXPECT_EQ(*empty, (std::vector<bool>{false, true})) << "only the desktops count";
}

// An error from the player is turned into one last value, a pair of empty sections, followed by
// normal completion. The screen thus has something to draw and its subscribers see no error.
TEST(RollViewModel, AFailingPlayerLeavesTwoEmptySectionsAndEnds)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    auto sections = record(model.sections().asObservable(), f.bag);
    bool completed = false;
    // A separate subscription with an empty error handler: the flag is set only by the completion
    // callback, so an error passed through would leave it false.
    model.sections().asObservable().subscribe([](const RollSections&) {}, {}, [&] { completed = true; }).disposed(f.bag);
    f.player->changesSubject.onError(std::make_exception_ptr(std::runtime_error("gone")));
    f.scheduler->advanceBy(1ms);
    ASSERT_EQ(sections->size(), 1u);
    EXPECT_TRUE(sections->front().first->items().empty());
    EXPECT_TRUE(sections->front().second->items().empty());
    EXPECT_TRUE(completed);
}

// The placeholder is hidden when the network is reachable or a desktop has a picture. Waiting
// pictures do not count: offline with only "w" waiting gives false, meaning the placeholder shows.
TEST(RollViewModel, ThePlaceholderShowsOnlyOfflineWithNothingOnADesktop)
{
    RollFixture f;
    f.reachability->setReachable(false);
    RollViewModelImpl model(f.services());
    auto first = record(model.isPlaceholderHidden(), f.bag);
    f.player->changesSubject.onNext(test::changesOf({}, {QStringLiteral("w")}));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(*first, std::vector<bool>{false});

    f.player->changesSubject.onNext(test::changesOf({}, {}));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(*first, std::vector<bool>{false}) << "an unchanged value is not repeated";

    f.reachability->setReachable(true);
    // This reader subscribes after the last change was pushed and still gets its value without a
    // new one, so the model must keep the latest changes for late readers. It starts at true, with
    // no leftover false from the offline period.
    auto second = record(model.isPlaceholderHidden(), f.bag);
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(*first, (std::vector<bool>{false, true}));
    EXPECT_EQ(*second, std::vector<bool>{true}) << "a new read starts from the reachability at that read";

    f.reachability->setReachable(false);
    f.player->changesSubject.onNext(test::changesOf({QStringLiteral("a")}, {}));
    f.scheduler->advanceBy(1ms);
    // Only the last value is compared, which leaves open whether the stream passes through other
    // values between going offline and the picture's arrival.
    EXPECT_EQ(first->back(), true) << "offline with a picture on a desktop";
}

// `onRoll` subscribes first and gets true before any route is published, then one value for each
// of the two routes. `scroll` subscribes second and gets nothing at first, then true for both
// routes, so equal values are not merged there.
TEST(RollViewModel, RouteFlagsFollowTheRouter)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    auto onRoll = record(model.isRollLastRoute(), f.bag);
    auto scroll = record(model.scrollEnabled(), f.bag);
    f.router->publish(Route::collection(QStringLiteral("c1")));
    f.router->publish(Route::roll());
    EXPECT_EQ(*onRoll, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(*scroll, (std::vector<bool>{true, true})) << "a later subscriber sees only later routes";
}

// Taps reach the player at once, without advancing the scheduler. Two toggles must arrive as two
// commands, since dropping one would leave playback in the wrong state.
TEST(RollHeader, ButtonsReachThePlayerFromTheRoll)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    auto header = model.header();
    header->nextSetOfItems().onNext({});
    header->togglePlayPause().onNext({});
    header->togglePlayPause().onNext({});
    EXPECT_EQ(*f.player->nexts, std::vector<QVariantMap>{rollMeta()});
    EXPECT_EQ(*f.player->toggles, (std::vector<QVariantMap>{rollMeta(), rollMeta()}));
    std::vector<ComponentModel> titles;
    header->componentModel().subscribe([&](const ComponentModel& c) { titles.push_back(c); }).disposed(f.bag);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].title(), QStringLiteral("Roll"));
}

// Follows one header through suspended, paused and playing statuses. A suspended status counts as
// playing or not according to the state it was suspended from, which gives the recorded false,
// true, false.
TEST(RollHeader, PlayingStateAndTimes)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    auto header = model.header();
    header->isShown().onNext(true);
    auto playing = record(header->isQueuePlaying(), f.bag);
    auto remaining = record(header->remainigTime(), f.bag);
    auto total = record(header->totalTime(), f.bag);

    f.player->statusSubject.onNext(PlayerStatus::suspended(PlayerStatus::State::wasPaused, 10));
    f.player->statusSubject.onNext(PlayerStatus::suspended(PlayerStatus::State::wasPlaying, 10));
    f.player->statusSubject.onNext(PlayerStatus::paused(45));
    f.scheduler->advanceBy(5s);
    EXPECT_EQ(*playing, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(remaining->back(), QStringLiteral("45s"));
    const auto pausedCount = remaining->size();

    // The clock reads 5 s now; the fire date is 5400 s ahead.
    f.player->statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(5405)));
    // One millisecond delivers the first playing text. About 5399.999 seconds are left, which
    // rounds up to 5400 and reads as "1h"; exactly one new text may have been added since the
    // paused count was taken.
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(remaining->size(), pausedCount + 1) << "a paused status does not tick";
    EXPECT_EQ(remaining->back(), QStringLiteral("1h"));
    f.scheduler->advanceTo(5s + 1801s + 100ms);  // 3598.9 s ahead
    EXPECT_EQ(remaining->back(), QStringLiteral("59m"));
    // Once the fire date has passed, the difference is negative and must be held at zero.
    f.scheduler->advanceTo(5405s + 500ms);  // 0.5 s past
    EXPECT_EQ(remaining->back(), QStringLiteral("0s"));

    // A total of zero is a real value here and gets its own text; it is not filtered out as if the
    // duration were unknown.
    f.player->totalDurationSubject.onNext(0);
    f.player->totalDurationSubject.onNext(10800);
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(*total, (std::vector<QString>{QStringLiteral("for 0 seconds"), QStringLiteral("for 3 hours")}));
}

// The Roll's header and the tray panel, both shown over one player and one clock, say the same
// time left whatever the status and however long it has run.
TEST(RollHeader, SaysTheTimeLeftThePanelSays)
{
    RollFixture f;
    RollViewModelImpl roll(f.services());
    // The panel gets the same player and the same clock function as the Roll's model, so a
    // difference between the two texts can only come from how each side computes or refreshes its
    // own.
    MenuViewModel panel(f.player, nullptr, f.tracker, f.services().now);
    roll.header()->isShown().onNext(true);
    auto header = record(roll.header()->remainigTime(), f.bag);
    std::vector<QString> said;
    panel.remainingTimeText().drive([&](const QString& text) { said.push_back(text); }).disposed(f.bag);
    panel.appeared().onNext({});

    // `make` is a function so that the clock is read when its case runs. Earlier cases have
    // already moved the clock, and fire dates computed while building the table would be too early
    // for the later ones.
    const auto now = [&] { return f.services().now(); };
    const struct {
        const char* status;
        std::function<PlayerStatus()> make;
        std::chrono::milliseconds elapsed;
        const char* shown;
    } cases[] = {
        {"an hour's rotation, just begun", [&] { return PlayerStatus::playing(now().addingSeconds(3590)); }, 0ms, "59m"},
        {"five minutes on", [&] { return PlayerStatus::playing(now().addingSeconds(3590)); }, 300s, "54m"},
        {"on a whole minute", [&] { return PlayerStatus::playing(now().addingSeconds(120)); }, 0ms, "2m"},
        {"below a minute", [&] { return PlayerStatus::playing(now().addingSeconds(90)); }, 31s, "59s"},
        {"a fraction left", [&] { return PlayerStatus::playing(now().addingSeconds(1)); }, 600ms, "1s"},
        {"past its fire date", [&] { return PlayerStatus::playing(now().addingSeconds(1)); }, 3s, "0s"},
        {"days", [&] { return PlayerStatus::playing(now().addingSeconds(2 * 86400 + 5)); }, 10s, "1d"},
        {"paused", [] { return PlayerStatus::paused(3240); }, 60s, "54m"},
        {"suspended while playing", [] { return PlayerStatus::suspended(PlayerStatus::State::wasPlaying, 3599.2); }, 60s, "1h"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.status);
        f.player->statusSubject.onNext(each.make());
        // The extra millisecond lets the text for a case with no elapsed time be delivered. It
        // also tests rounding: 120 seconds less a millisecond must round up to 120 and read "2m",
        // where rounding down would give 119 and "1m". In the days case, 172805 less 10 falls just
        // short of two days and reads "1d".
        f.scheduler->advanceBy(each.elapsed + 1ms);
        ASSERT_FALSE(header->empty());
        ASSERT_FALSE(said.empty());
        EXPECT_EQ(header->back().toStdString(), each.shown);
        EXPECT_EQ(said.back().toStdString(), each.shown + std::string(" Remaining"));
    }
}

// The relay neither stores nor filters. The true sent before subscribing is lost, and both equal
// false values arrive, so a repeated command still has an effect.
TEST(RollHeader, RelaysCarryOnlyWhatComesAfterASubscriber)
{
    RollFixture f;
    RollViewModelImpl model(f.services());
    const auto& relay = model.header()->compressSettings();
    relay.in.onNext(true);
    auto seen = record(relay.out, f.bag);
    relay.in.onNext(false);
    relay.in.onNext(false);
    EXPECT_EQ(*seen, (std::vector<bool>{false, false}));
}

// The top section is built without pictures and must still offer its header. Both section headers
// send a single title and then complete, unlike a stream that stays open for updates.
TEST(RollSections, ContentHeadersAndTheShuffleSwitch)
{
    RollFixture f;
    auto services = f.services();
    RollViewModelTopSectionImp top({}, services);
    RollViewModelMainSectionImp main({test::segment(QStringLiteral("w"))}, services);
    EXPECT_TRUE(top.items().empty());

    for (const auto& [header, title] : {std::pair{top.header(), "Now On Your Desktop"}, std::pair{main.header(), "Up Next"}}) {
        std::vector<QString> titles;
        bool completed = false;
        header->componentModel()
            .subscribe([&](const ComponentModel& c) { titles.push_back(c.title()); }, {}, [&] { completed = true; })
            .disposed(f.bag);
        EXPECT_EQ(titles, std::vector<QString>{QLatin1String(title)});
        EXPECT_TRUE(completed);
    }

    // The switch is on for ordered playback and off for shuffled, in both directions: shuffled
    // reads as false, and writing true sends ordered. The recorded values stay at two after the
    // three writes, so writes are not echoed to readers.
    auto on = record(main.playerModeOn().asObservable(), f.bag);
    f.player->playerModeSubject.onNext(PlayerMode::Case::shuffled);
    f.player->playerModeSubject.onNext(PlayerMode::Case::ordered);
    main.playerModeOn().onNext(true);
    main.playerModeOn().onNext(true);
    main.playerModeOn().onNext(false);
    EXPECT_EQ(*on, (std::vector<bool>{false, true}));
    EXPECT_EQ(*f.player->playerModeWrites,
              (std::vector<PlayerMode>{PlayerMode::Case::ordered, PlayerMode::Case::ordered, PlayerMode::Case::shuffled}))
        << "repeated writes are passed on";
}

TEST(RollItem, FavouriteTapsWithinAThrottleWindowCountOnce)
{
    RollFixture f;
    RollViewModelItemImpl item(test::segment(QStringLiteral("i1"), QStringLiteral("c9")), true, f.services());
    auto favoriting = record(item.favoriting().asObservable(), f.bag);
    // The liked state has to be known before the first tap, because a tap turns it into its
    // opposite and is dropped while there is nothing to turn.
    f.repository->liked.onNext(false);
    f.scheduler->advanceTo(1s);

    item.favorited().onNext({});
    // The second tap falls inside the window opened by the first and is swallowed. Had it counted,
    // there would be a second request to the repository.
    f.scheduler->advanceTo(1s + 200ms);
    item.favorited().onNext({});
    f.scheduler->advanceTo(2s);
    ASSERT_EQ(f.repository->likes.size(), 1u) << "0.2 s apart: one";
    EXPECT_EQ(f.repository->likes.back(), std::pair(QStringLiteral("c9/i1"), true));

    f.repository->liked.onNext(true);
    f.scheduler->advanceTo(2s + 1ms);
    item.favorited().onNext({});
    // The state changes right after the tap, yet the expected request is false, the opposite of
    // the true that held at the tap. The state is therefore taken at the moment of the tap, not
    // when the window closes.
    f.repository->liked.onNext(false);
    f.scheduler->advanceTo(2s + 401ms);
    item.favorited().onNext({});
    f.scheduler->advanceTo(3s);
    ASSERT_EQ(f.repository->likes.size(), 3u) << "0.4 s apart: two";
    EXPECT_FALSE(f.repository->likes.at(1).second);
    EXPECT_TRUE(f.repository->likes.at(2).second);

    const auto events = f.tracker->events();
    ASSERT_EQ(events.size(), 3u);
    // `get_if` returns null when the event holds another alternative, so this checks the kind of
    // event before its fields are read.
    const auto* like = std::get_if<TrackerService::Like>(&events[0]);
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->src, TrackerService::Source(TrackerService::Source::rollScreen));
    EXPECT_EQ(like->imgId, QStringLiteral("i1"));
}

// The collection's slug decides alone: an image slug without it gives no source, while a missing
// image slug does no harm. Callers must be ready for a null source.
TEST(RollItem, APictureIsSharedOnlyByItsCollectionsSlug)
{
    RollFixture f;
    const struct {
        std::optional<QString> collectionSlug;
        std::optional<QString> imageSlug;
        bool shared;
    } cases[] = {{std::nullopt, QStringLiteral("img"), false}, {QStringLiteral("cln"), std::nullopt, true},
                 {QStringLiteral("cln"), QStringLiteral("img"), true}};
    for (const auto& c : cases) {
        const WallpaperSegment wallpaper(
            Image(QStringLiteral("i1"), {}, {}, c.imageSlug),
            PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), c.collectionSlug, SegmentType::collection)));
        RollViewModelItemImpl item(wallpaper, true, f.services());
        const auto source = item.sharingSource();
        EXPECT_EQ(source != nullptr, c.shared) << c.collectionSlug.value_or(QStringLiteral("-")).toStdString();
        if (source) {
            EXPECT_EQ(source->source(), TrackerService::Source(TrackerService::Source::rollScreen));
            EXPECT_EQ(item.sharingSource(), source) << "one source per item";
        }
    }
}

TEST(RollItem, ATapBeforeTheFavouriteStateIsKnownIsDropped)
{
    RollFixture f;
    RollViewModelItemImpl item(test::segment(QStringLiteral("i1")), true, f.services());
    item.favorited().onNext({});
    // A full second is longer than the throttle window, so the empty list shows that the tap was
    // discarded and not merely held back.
    f.scheduler->advanceBy(1s);
    EXPECT_TRUE(f.repository->likes.empty());
}

TEST(RollItem, StatesRequestsAndAvailability)
{
    RollFixture f;
    f.reachability->setReachable(false);
    // The flag separates an item on a desktop (true) from one waiting in the queue (false). Only
    // the first follows the player's state for its picture; the waiting one reports `notInRoll`
    // even while the player says `inProgress`.
    RollViewModelItemImpl slot(test::segment(QStringLiteral("i1"), QStringLiteral("c1")), true, f.services());
    RollViewModelItemImpl waiting(test::segment(QStringLiteral("i2"), QStringLiteral("c2")), false, f.services());
    auto slotState = record(slot.paperState().asObservable(), f.bag);
    auto waitingState = record(waiting.paperState().asObservable(), f.bag);
    auto available = record(slot.isAddToFavoriteAvailable(), f.bag);
    auto favoriting = record(slot.favoriting().asObservable(), f.bag);

    f.player->paperStateSubject.onNext(PaperState::inProgress);
    // An error must not reach the item's view: the paper state falls back to `notInRoll`, and the
    // liked state below falls back to false. The first false in `favoriting` is there before the
    // repository has answered anything.
    f.player->paperStateSubject.onError(std::make_exception_ptr(std::runtime_error("gone")));
    f.repository->liked.onNext(true);
    f.repository->liked.onError(std::make_exception_ptr(std::runtime_error("gone")));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(*slotState, (std::vector<PaperState>{PaperState::inProgress, PaperState::notInRoll}));
    EXPECT_EQ(*waitingState, std::vector<PaperState>{PaperState::notInRoll});
    EXPECT_EQ(*favoriting, (std::vector<bool>{false, true, false})) << "a failure reads as not liked";
    EXPECT_EQ(*available, std::vector<bool>{false});

    // Removal is sent at once, with the picture's id and its collection's id kept in separate
    // fields, and with the same metadata as the header's commands.
    waiting.removed().onNext({});
    ASSERT_EQ(f.queue->requests.size(), 1u);
    EXPECT_EQ(f.queue->requests.at(0).command, test::FakeQueueService::Command::remove);
    EXPECT_EQ(f.queue->requests.at(0).imgId, QStringLiteral("i2"));
    EXPECT_EQ(f.queue->requests.at(0).clnId, QStringLiteral("c2"));
    EXPECT_EQ(f.queue->requests.at(0).meta, rollMeta());

    std::vector<ComponentModel> titles;
    slot.componentModel().subscribe([&](const ComponentModel& c) { titles.push_back(c); }).disposed(f.bag);
    ASSERT_EQ(titles.size(), 1u);
    EXPECT_EQ(titles[0].title(), QStringLiteral("i1"));
}

} // namespace velora
