/*
 * Drives the menu's content with a fake player and router: the countdown and its buttons, the
 * route opened from a picture, the strip of slots and the interval menu. Tests push statuses, slot
 * changes and clicks into the fakes or the view model's inputs, advance a virtual clock and
 * compare recorded outputs. One fixture serves the view model; another extends it with a window
 * around the strip, where a publish, click or scroll is followed by a settle so that layout and
 * paging are done before anything is read.
 */
#include "Compendo/StartCompendo.h"
#include "Menu/MenuItemViewModel.h"
#include "Rivulo/StartRivulo.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Menu/MenuViewModel.h"
#include "Menu/RotateIntervalMenu.h"
#include "Compendo/RollGridComponent.h"
#include "Rivulo/ReactiveSinks.h"
#include "Rivulo/ScrollEnabled.h"
#include "UI/ReactiveScrollView.h"
#include "kit/CollectionView.h"
#include "kit/WheelEvent.h"
#include "kit/Window.h"
#include "kit/MenuItem.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueueWorker.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <QAbstractButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// A player whose interval writes, next and toggle requests the test reads.

Slot slot(const QString& imageId)
{
    // The collection id c1 is fixed, which the route test relies on; the image id varies and
    // doubles as the slot's own.
    return Slot(imageId, WallpaperSegment(Image(imageId, {}, {}),
                                          PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), std::nullopt, SegmentType::collection))));
}

template<class T>
std::shared_ptr<std::vector<T>> record(const rx::Observable<T>& stream, rx::DisposeBag& bag)
{
    // Held by both the subscription and the caller, so the list stays valid whichever of them ends
    // first.
    auto values = std::make_shared<std::vector<T>>();
    stream.subscribe([values](const T& value) { values->push_back(value); }).disposed(bag);
    return values;
}

struct ContentFixture {
    ContentFixture()
    {
        // A static local is initialised once per process, so both start calls run for the first
        // fixture and are skipped for later ones; the comma operator keeps their order.
        static const bool cells = (startRivulo(), startCompendo(), true);
        (void)cells;
    }
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeQueueWorker> player = std::make_shared<test::FakeQueueWorker>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    Date clock = Date::fromSeconds(1000);
    // The model's clock is 1000 s plus the scheduler's elapsed time, so one advance moves timers
    // and dates together: after 31 s the model reads 1031, and a status playing until 1090 has 59
    // s left.
    MenuViewModel model{player, router, std::make_shared<test::FakeTrackerService>(),
                        [this] { return Date::fromMicroseconds(clock.microseconds() + std::chrono::duration_cast<std::chrono::microseconds>(scheduler->clock()).count()); }};
    rx::DisposeBag bag;
};

} // namespace

TEST(MenuContent, TheCountdownStaysHiddenWhilePausedWhenTheSlotsChange)
{
    ContentFixture f;
    auto hidden = record(f.model.isRemainingTimeHidden().asObservable(), f.bag);
    auto text = record(f.model.remainingTimeText().asObservable(), f.bag);
    f.model.appeared().onNext({});
    f.player->statusSubject.onNext(PlayerStatus::paused(3600));
    f.player->changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1"))}, {}});
    f.scheduler->advanceBy(10ms);
    // A changed slot list must not bring the countdown back while paused; the 3600 s still read
    // 1h.
    f.player->changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1")), slot(QStringLiteral("i2"))}, {}});
    f.scheduler->advanceBy(10ms);
    ASSERT_FALSE(hidden->empty());
    EXPECT_TRUE(hidden->back());
    EXPECT_EQ(text->back(), QStringLiteral("1h Remaining"));
    // The player then plays with 90 s left, so the empty slot list alone is what keeps the
    // countdown hidden.
    f.player->changesSubject.onNext(RollChanges{});
    f.player->statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(1090)));
    f.scheduler->advanceBy(10ms);
    EXPECT_TRUE(hidden->back()) << "no slots";
}

TEST(MenuContent, OnlyAPlayingStatusTicks)
{
    ContentFixture f;
    auto text = record(f.model.remainingTimeText().asObservable(), f.bag);
    f.model.appeared().onNext({});
    // 90 s left reads 1m, as the part minute is dropped; below a minute the text counts seconds.
    f.player->statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(1090)));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(text->back(), QStringLiteral("1m Remaining"));
    f.scheduler->advanceBy(31s);
    EXPECT_EQ(text->back(), QStringLiteral("59s Remaining"));
    f.player->statusSubject.onNext(PlayerStatus::paused(45));
    f.scheduler->advanceBy(1ms);
    // Counted after the pause has been written, so an entry added in the next 5 s would be a tick.
    const auto count = text->size();
    f.scheduler->advanceBy(5s);
    EXPECT_EQ(text->size(), count);
    EXPECT_EQ(text->back(), QStringLiteral("45s Remaining"));
}

TEST(MenuContent, TheCountdownTicksOnlyWhileThePanelShows)
{
    ContentFixture f;
    auto text = record(f.model.remainingTimeText().asObservable(), f.bag);
    f.player->changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1"))}, {}});
    f.player->statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(1090)));
    const auto before = text->size();
    f.scheduler->advanceBy(20s);
    EXPECT_EQ(text->size(), before) << "ticked before the panel showed";

    f.model.appeared().onNext({});
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(text->back(), QStringLiteral("1m Remaining"));
    f.scheduler->advanceBy(21s);
    EXPECT_EQ(text->back(), QStringLiteral("49s Remaining"));

    f.model.disappeared().onNext({});
    const auto hidden = text->size();
    f.scheduler->advanceBy(30s);
    EXPECT_EQ(text->size(), hidden) << "ticked while hidden";

    // The hidden 30 s still count: 20 + 21 + 30 = 71 s have passed, so 19 of the 90 s are left.
    // The text has to follow the end date, not the number of ticks seen.
    f.model.appeared().onNext({});
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(text->back(), QStringLiteral("19s Remaining"));
}

TEST(MenuContent, EachClickSendsOneRequestFromTheMenuApp)
{
    ContentFixture f;
    f.model.next().onNext({});
    f.model.toggle().onNext({});
    f.model.toggle().onNext({});
    ASSERT_EQ(f.player->nexts->size(), 1u);
    EXPECT_EQ(f.player->nexts->front().value(QStringLiteral("source")), QStringLiteral("Menu App"));
    EXPECT_EQ(f.player->toggles->size(), 2u);
}

TEST(MenuContent, OpeningACollectionRaisesTheWindowBeforeTheRoute)
{
    ContentFixture f;
    // Starts at -1 so that a callback that did not run differs from one that ran with no route
    // yet.
    qsizetype routesAtRaise = -1;
    MenuItemViewModel item(slot(QStringLiteral("i1")).wallpaper(),
                           {f.router, f.player, nullptr, nullptr, nullptr, nullptr, nullptr, [&] { routesAtRaise = f.router->nextRoutes.size(); }});
    item.opened().onNext({});
    EXPECT_EQ(routesAtRaise, 0) << "raised before the route";
    EXPECT_EQ(f.router->nextRoutes, QList<Route>{Route::collection(QStringLiteral("c1"))});
}

namespace {

// The window is 220 points wide and a cell fills it, so cell n, counted from 0, rests at offset
// 220 n: 220 for the second, 440 for the third. The strip has to exist before the window takes it
// as content.
struct StripFixture : ContentFixture {
    rx::PublishSubject<std::vector<Slot>> playing;
    std::shared_ptr<MenuSlotsViewContoller> strip;
    kit::Window window{QRect(0, 0, 220, 140)};

    explicit StripFixture(MenuItemViewModel::Services services = {})
    {
        if (!services.player)
            services.player = player;
        if (!services.router)
            services.router = router;
        if (!services.raiseMainWindow)
            services.raiseMainWindow = [] {};
        strip = std::make_shared<MenuSlotsViewContoller>(std::make_shared<MenuSlotsViewModel>(playing.asObservable(), services));
        window.setContentViewController(strip);
        window.show();
    }
    void publish(int count)
    {
        std::vector<Slot> list;
        for (int i = 0; i < count; ++i)
            list.push_back(slot(QStringLiteral("i%1").arg(i)));
        playing.onNext(list);
        settle();
    }
    void settle()
    {
        // The second of virtual time lets a page turn or a snap finish; the layout after it brings
        // the cells up to date before cell() looks them up.
        scheduler->advanceBy(1s);
        strip->collectionView()->layoutSubtreeIfNeeded();
    }
    QWidget* child(const char* name) const { return strip->view()->findChild<QWidget*>(QLatin1String(name)); }
    void click(const char* name)
    {
        // click() also works on a button whose container is hidden, which lets a test press the
        // hidden arrow and see that the index stays put. The name must be that of an existing
        // button.
        strip->view()->findChild<QAbstractButton*>(QLatin1String(name))->click();
        settle();
    }
    int index() const { return strip->currentSlotChangedSubject.value(); }
    std::shared_ptr<RollGridComponent> cell(int item) const
    {
        // Null when there is no item at that index or it is of another type.
        return std::dynamic_pointer_cast<RollGridComponent>(strip->collectionView()->item(kit::IndexPath{0, item}));
    }
    // A hand scroll of `dx` points to the right, let go.
    void scrollBy(double dx)
    {
        kit::WheelEvent wheel;
        wheel.scrollingDeltaX = -dx;
        wheel.hasPreciseScrollingDeltas = true;
        wheel.phase = kit::WheelEvent::Phase::Began;
        strip->scrollView()->receiveWheel(wheel);
        // The end event carries no distance; it lets go, and the strip then settles on the nearest
        // cell.
        wheel.scrollingDeltaX = 0;
        wheel.phase = kit::WheelEvent::Phase::Ended;
        strip->scrollView()->receiveWheel(wheel);
        settle();
    }
};

} // namespace

TEST(MenuSlots, OneScreenShowsOneUnnumberedCellAndNoWayToPage)
{
    StripFixture f;
    f.publish(1);
    ASSERT_EQ(f.strip->collectionView()->numberOfItems(0), 1);
    ASSERT_TRUE(f.cell(0));
    EXPECT_TRUE(f.cell(0)->view()->findChild<QWidget*>(QStringLiteral("position"))->isHidden());
    EXPECT_TRUE(f.child("leftButtonContainer")->isHidden());
    EXPECT_TRUE(f.child("rightButtonContainer")->isHidden());
    EXPECT_FALSE(scrollEnabled(*f.strip->scrollView()));
    f.click("rightNavigationButton");
    EXPECT_EQ(f.index(), 0);
}

TEST(MenuSlots, ArrowsPageByOneAndAHandScrollSettlesOnTheNearestCell)
{
    StripFixture f;
    f.publish(3);
    EXPECT_TRUE(f.child("leftButtonContainer")->isHidden());
    EXPECT_FALSE(f.child("rightButtonContainer")->isHidden());
    f.click("rightNavigationButton");
    EXPECT_EQ(f.index(), 1);
    EXPECT_DOUBLE_EQ(f.strip->scrollView()->contentOffset().x(), 220);
    EXPECT_FALSE(f.child("leftButtonContainer")->isHidden());
    f.click("rightNavigationButton");
    f.click("rightNavigationButton");
    EXPECT_EQ(f.index(), 2);
    EXPECT_TRUE(f.child("rightButtonContainer")->isHidden());

    f.click("leftNavigationButton");
    f.click("leftNavigationButton");
    ASSERT_EQ(f.index(), 0);
    // 330 / 220 = 1.5, halfway between the second and third cells, and the tie goes to the further
    // one: index 2 at offset 440.
    f.scrollBy(330);
    EXPECT_EQ(f.index(), 2);
    EXPECT_DOUBLE_EQ(f.strip->scrollView()->contentOffset().x(), 440);
}

TEST(MenuSlots, FewerScreensKeepTheIndexOnAnExistingCell)
{
    StripFixture f;
    f.publish(3);
    f.click("rightNavigationButton");
    f.click("rightNavigationButton");
    ASSERT_EQ(f.index(), 2);
    f.publish(2);
    EXPECT_EQ(f.index(), 1);
    EXPECT_FALSE(f.child("leftButtonContainer")->isHidden());
    EXPECT_TRUE(f.child("rightButtonContainer")->isHidden());
    f.click("rightNavigationButton");
    EXPECT_EQ(f.index(), 1);
    f.click("leftNavigationButton");
    EXPECT_EQ(f.index(), 0);
    // Past the end of the content the settle stays on the last cell.
    f.scrollBy(5000);
    EXPECT_EQ(f.index(), 1);
}

TEST(MenuContent, TheIntervalMenuWritesTheChosenSecondsEvenWhenEqual)
{
    ContentFixture f;
    RotateIntervalMenu menu(f.player, [] { return nullptr; });
    QStringList titles;
    for (auto* item : menu.menu().items()) {
        titles << item->title();
        EXPECT_EQ(item->state(), 0);
    }
    EXPECT_EQ(titles, (QStringList{"15 minutes", "30 minutes", "1 hour", "6 hour", "12 hours", "1 day", "1 week"}));
    auto writes = record(f.player->intervalWrites.asObservable(), f.bag);
    // Items 6 and 3 are 1 week and 6 hours: 7 * 86400 = 604800 and 6 * 3600 = 21600. Choosing the
    // same one twice must write twice.
    menu.didSelect(menu.menu().itemAt(6));
    menu.didSelect(menu.menu().itemAt(3));
    menu.didSelect(menu.menu().itemAt(3));
    // This item carries its seconds as a string, and the writes compared below show that such a
    // value is neither converted nor written.
    kit::MenuItem stray(QStringLiteral("x"));
    stray.setRepresentedObject(QStringLiteral("604800"));
    menu.didSelect(&stray);
    EXPECT_EQ(*writes, (std::vector<double>{604800, 21600, 21600}));
}

} // namespace velora
