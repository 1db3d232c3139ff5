/*
 * Tests a tile grid controller in two ways: questioned directly without a loaded view, and shown
 * in a window with its elements bound from a stream. Time is virtual and moves only when a test
 * advances the scheduler, so the 0.3 s reload timer can be checked to the millisecond. Both
 * harnesses build the scheduler and its scope before the controller, so work the controller
 * schedules lands on that clock. The checks read what comes back out: forced reloads, selections,
 * header placement and item geometry.
 */
#include "GridScreenFixture.h"
#include "UI/AbstractGridViewHeaderContainer.h"
#include "UI/CommonViewNibs.h"
#include "UI/ScrollFraction.h"
#include "Rivulo/ScrollEnabled.h"
#include "kit/Window.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>
#include <cmath>

using namespace velora;
using namespace std::chrono_literals;
using kit::IndexPath;
using test::TileGridController;

namespace {

// A controller whose view is not loaded, asked directly through a collection view of its own,
// and the forced reloads it sends.
struct Unloaded {
    Unloaded()
    {
        view.registerItem<test::NumberCell>();
        // The callback holds the harness's address, so an instance has to stay where it was built.
        controller.forceReloadSubject.asObservable().subscribe([this](rx::Unit) { ++forcedReloads; }).disposed(bag);
    }
    // Members are destroyed in reverse order, so the bag goes first and ends the subscription
    // while the counter and controller still exist.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    // The unloaded tests put elements straight into the controller and emit nothing here.
    rx::PublishSubject<TileGridController::Elements> source;
    TileGridController controller{source.asObservable()};
    kit::CollectionView view;
    int forcedReloads = 0;
    rx::DisposeBag bag;
};

// A shown grid screen with its elements.
struct Shown {
    explicit Shown(int tiles)
    {
        // The nibs are registered before the window takes the controller, since the views loaded
        // from then on may need them.
        registerCommonViewNibs();
        window.setContentViewController(controller);
        window.show();
        source.onNext(test::makeTiles(tiles));
        // One millisecond lets work queued on the scheduler by the emission run before a test
        // looks at the grid.
        scheduler->advanceBy(1ms);
    }
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    // Holds an empty array from the start, so the screen first binds with no tiles and gets the
    // real ones after it is shown.
    rx::BehaviorSubject<TileGridController::Elements> source{{}};
    std::shared_ptr<TileGridController> controller = std::make_shared<TileGridController>(source.asObservable());
    kit::Window window{QRect(0, 0, 1280, 800), kit::Window::Borderless};
};

} // namespace

TEST(GridWatchdog, ACountWithoutAnItemReloadsOnceAfterThreeTenths)
{
    struct Case {
        const char* name;
        int elements;
        std::vector<std::chrono::milliseconds> queries;
        std::optional<std::chrono::milliseconds> itemAt;
        // Forced reloads seen at 299 ms, at 300 ms and at 2 s.
        std::array<int, 3> reloads;
    };
    const Case cases[] = {
        {"an empty grid starts no timer", 0, {0ms}, std::nullopt, {0, 0, 0}},
        {"an item within 0.3 s cancels it", 3, {0ms}, 200ms, {0, 0, 0}},
        {"no item: one reload", 3, {0ms}, std::nullopt, {0, 1, 1}},
        {"several queries: one timer from the first", 3, {0ms, 100ms, 250ms}, std::nullopt, {0, 1, 1}},
    };
    for (const Case& test : cases) {
        // A fresh harness for each case keeps a timer left running by one case out of the next
        // one's count.
        Unloaded grid;
        grid.controller.elements.accept(test::makeTiles(test.elements));
        for (auto at : test.queries)
            grid.scheduler->scheduleAt(at, [&] { grid.controller.numberOfItems(grid.view, 0); });
        if (test.itemAt)
            grid.scheduler->scheduleAt(*test.itemAt, [&] { grid.controller.itemForRepresentedObjectAt(grid.view, {0, 0}); });
        // The three checks tell the possible timers apart. With queries at 0, 100 and 250 ms, a
        // timer restarted by each query would fire at 550 ms and leave 0 at 300 ms, while a timer
        // per query would give 3 by 2 s. One timer from the first query gives 0, 1, 1.
        grid.scheduler->advanceTo(299ms);
        EXPECT_EQ(grid.forcedReloads, test.reloads[0]) << test.name;
        grid.scheduler->advanceTo(300ms);
        EXPECT_EQ(grid.forcedReloads, test.reloads[1]) << test.name;
        grid.scheduler->advanceTo(2s);
        EXPECT_EQ(grid.forcedReloads, test.reloads[2]) << test.name;
    }
}

TEST(GridWatchdog, AGridThatMakesNoItemsKeepsReloading)
{
    registerCommonViewNibs();
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    rx::BehaviorSubject<TileGridController::Elements> source{test::makeTiles(4)};
    auto controller = std::make_shared<TileGridController>(source.asObservable());
    controller->view();  // loaded, never shown: counts are asked, no item is made
    // Read after loading, so the queries made by the load itself are left out.
    const int first = controller->countQueries;
    // Covers expiries at 300, 600 and 900 ms. Each reload asks for the count again, which starts
    // the next timer, so three more queries are seen and the fourth would come at 1200 ms.
    scheduler->advanceTo(950ms);
    EXPECT_EQ(controller->countQueries, first + 3);
}

TEST(GridController, ASelectionIsUndoneAndNotifiesTheFirstElementOnce)
{
    Unloaded grid;
    const auto tiles = test::makeTiles(3);
    grid.controller.elements.accept(tiles);
    std::vector<int> heard;
    rx::DisposeBag bag;
    for (const auto& tile : tiles)
        tile->selected().asObservable().subscribe([&heard, n = tile->number](rx::Unit) { heard.push_back(n); }).disposed(bag);
    // The same subject on every read.
    tiles[0]->selected().onNext({});
    EXPECT_EQ(heard, std::vector<int>{1});
    heard.clear();

    grid.view.selectItems({{0, 2}, {0, 1}});
    // The paths are given out of order, yet the lower one, {0, 1}, is the one notified: item 1
    // holds tile number 2.
    grid.controller.didSelectItemsAt(grid.view, {{0, 2}, {0, 1}});
    EXPECT_TRUE(grid.view.selectionIndexPaths().empty());
    EXPECT_EQ(heard, std::vector<int>{2});

    // Out of range: nothing selected, nothing configured.
    grid.controller.didSelectItemsAt(grid.view, {{0, 9}});
    grid.controller.didSelectItemsAt(grid.view, {});
    EXPECT_EQ(heard, std::vector<int>{2});
    // A path past the end still yields an item, so the caller has no null to handle.
    EXPECT_NE(grid.controller.itemForRepresentedObjectAt(grid.view, {0, 9}), nullptr);
}

TEST(GridController, EveryKindGetsTheContainerHoldingTheOneHeader)
{
    Unloaded grid;
    grid.view.registerSupplementaryView<AbstractGridViewHeaderContainer>(kit::elementKindSectionHeader);
    grid.view.resize(1000, 600);
    auto* header = grid.controller.header();
    // Asks for a footer although only the header kind is registered; the container has to come
    // back all the same.
    auto* first = grid.controller.viewForSupplementaryElementOfKind(grid.view, kit::elementKindSectionFooter, {0, 0});
    ASSERT_TRUE(qobject_cast<AbstractGridViewHeaderContainer*>(first));
    EXPECT_EQ(header->parentWidget(), first);
    // A second container takes the header, sized to it.
    auto* second = grid.controller.viewForSupplementaryElementOfKind(grid.view, kit::elementKindSectionHeader, {0, 0});
    EXPECT_EQ(header->parentWidget(), second);
    EXPECT_EQ(header->geometry(), second->rect());
    // The container holding the header goes first, and the size query below must still work. It
    // pairs the view's width of 1000 with a height of 240.
    delete second;
    EXPECT_EQ(grid.controller.referenceSizeForHeaderInSection(grid.view, *grid.view.collectionViewLayout(), 0),
              QSizeF(1000, 240));
    delete first;
}

TEST(GridController, AShownGridLaysOutItsTilesUnderTheHeaderAndRoutesAClick)
{
    Shown screen(60);
    auto& grid = *screen.controller->collectionView();
    EXPECT_EQ(grid.numberOfItems(0), 60);
    const auto item = grid.item({0, 0});
    ASSERT_TRUE(item);
    EXPECT_EQ(item->view()->size(), QSize(180, 180));
    EXPECT_EQ(item->textField()->stringValue(), QStringLiteral("1"));
    // Five tiles a row in 1280 (block 1060, 110 in), below the 240 header and the 40 inset.
    EXPECT_EQ(item->view()->geometry().topLeft(), QPoint(110, 280));
    auto* header = screen.controller->header();
    ASSERT_TRUE(qobject_cast<AbstractGridViewHeaderContainer*>(header->parentWidget()));
    // The container takes the left edge and width of the block of tiles, not of the window.
    EXPECT_EQ(header->parentWidget()->geometry(), QRect(110, 0, 1060, 240));

    int clicks = 0;
    rx::DisposeBag bag;
    screen.controller->elements.value()[6]->selected().asObservable().subscribe([&](rx::Unit) { ++clicks; }).disposed(bag);
    // Clicks the middle of the 180 by 180 tile. The selection is cleared again, so the emission is
    // the lasting sign of the click.
    QTest::mouseClick(grid.item({0, 6})->view(), Qt::LeftButton, {}, QPoint(90, 90));
    EXPECT_EQ(clicks, 1);
    EXPECT_TRUE(grid.selectionIndexPaths().empty());

    // An empty array removes every item in one reload.
    screen.source.onNext({});
    // Read without advancing the scheduler: the removal has to be complete when the emission
    // returns.
    EXPECT_EQ(grid.numberOfItems(0), 0);
    EXPECT_TRUE(grid.visibleItems().empty());
}

TEST(GridController, ABinderAppliedAfterTheControllerWentDoesNothing)
{
    rx::PublishSubject<TileGridController::Elements> source;
    auto controller = std::make_unique<TileGridController>(source.asObservable());
    auto binder = controller->items();
    controller.reset();
    // The binder outlives its controller, so it has to notice that the controller is gone and
    // leave the source without a subscriber.
    const rx::Disposable subscription = binder(source.asObservable())([](int, const auto&, test::NumberCell&) {});
    EXPECT_FALSE(source.hasObservers());
}

TEST(ScrollFraction, AnEmptyGridScrollsTheBackgroundToZero)
{
    EXPECT_EQ(scrollFraction(50, 200), 0.25);
    // A zero range has to be caught before dividing: 0 / 0 would give NaN and 30 / 0 infinity.
    EXPECT_EQ(scrollFraction(0, 0), 0);
    EXPECT_EQ(scrollFraction(30, 0), 0);
}

TEST(GridController, TheObserversReachTheBackgroundAndTheScrollView)
{
    Shown screen(3);
    auto* background = screen.controller->view()->findChild<ParallaxImageBackgroundView*>();
    ASSERT_TRUE(background);
    screen.controller->backgroundViewIsHidden().onNext(true);
    screen.controller->scrollEnabled().onNext(false);
    // Both values are sent first and checked only after the scheduler has moved, so delivery may
    // be deferred.
    screen.scheduler->advanceBy(1ms);
    EXPECT_TRUE(background->isHidden());
    EXPECT_FALSE(velora::scrollEnabled(*screen.controller->scrollView()));
}
