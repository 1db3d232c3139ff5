/*
 * Drives the menu's content view with a fake player, tracker and router, and reads the outcome
 * from child widgets found by object name. One fixture puts the view controller in a plain window,
 * the other hands it to a MenuController that opens and closes it in a panel. Input enters through
 * the player's subjects, and the tests then advance the test scheduler before they look, because
 * the view is expected to catch up in scheduler time. The tray fixture also has a clock of its
 * own, apart from the scheduler, so a tick that should see a later time needs both moved.
 */
#include "Application/VeloraApplication.h"
#include "Compendo/StartCompendo.h"
#include "Menu/MenuController.h"
#include "Menu/MenuPanel.h"
#include "Menu/MenuViewController.h"
#include "Menu/RotateIntervalMenu.h"
#include "Rivulo/StartRivulo.h"
#include "UI/HighlightableButton.h"
#include "kit/Menu.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "resources/Resources.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/EventCount.h"
#include "support/Contrast.h"
#include "support/FakeMenuStatusItem.h"
#include "support/FakeQueueWorker.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <QMenu>
#include <QAccessible>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// Member order matters here. The scheduler and its scope exist before the constructor body builds
// the controller, and destruction runs the other way: the bag ends its subscriptions first, then
// the window goes, and the scope and scheduler go last.
struct PanelContent {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeQueueWorker> player = std::make_shared<test::FakeQueueWorker>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<MenuViewController> controller;
    kit::Window window{QRect(100, 100, 260, 460)};
    rx::DisposeBag bag;

    PanelContent()
    {
        // A function-local static runs its initialiser once per process, so later fixtures of this
        // type skip the start calls. TrayPanel has its own static, so a process that runs both
        // kinds of fixture makes these calls once for each.
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
        controller = std::make_shared<MenuViewController>(player, nullptr, tracker, nullptr, nullptr, nullptr,
                                                          router);
        window.setContentViewController(controller);
        window.show();
        // The subject belongs to the application instance, which outlives the fixture, so the bag
        // has to end this subscription. Each entry stores the number of routes at the moment of
        // the raise, which lets a test tell whether raising came before or after routing.
        VeloraApplication::instance().launchingSubject.asObservable()
            .subscribe([log = log, router = router](VeloraApplication::Sender) {
                log->append(QStringLiteral("raise after %1 routes").arg(router->nextRoutes.size()));
            })
            .disposed(bag);
        // Begins with an empty roll and a paused player. The advance afterwards gives scheduled
        // updates time to reach the widgets before a test body starts.
        player->changesSubject.onNext(RollChanges{});
        player->statusSubject.onNext(PlayerStatus::paused(60));
        scheduler->advanceBy(10ms);
    }
    // Searches the whole widget tree below the view. The result is null when no widget has both
    // that name and type W, so a renamed widget shows up here first.
    template<class W = QWidget>
    W* child(const char* name) const
    {
        return controller->view()->findChild<W*>(QLatin1String(name));
    }
    // Advances the scheduler after the click, so that work the click put on it has run by the time
    // the caller checks the result.
    void click(const char* name)
    {
        QTest::mouseClick(child(name), Qt::LeftButton);
        scheduler->advanceBy(10ms);
    }
};

int opened(const test::FakeTrackerService& tracker)
{
    // Adds one for each event whose variant holds MenuAppOpened; other event kinds add zero.
    int count = 0;
    for (const auto& event : tracker.events())
        count += std::holds_alternative<TrackerService::MenuAppOpened>(event);
    return count;
}

// One slot holding image "i" from the collection "C". The image id is what the expected accessible
// names repeat, so changing it here means changing those strings too.
Slot pictureSlot()
{
    return Slot(QStringLiteral("0"), WallpaperSegment(Image(QStringLiteral("i"), {}, {}),
        PackageSegment(PreviewSegment(QStringLiteral("c"), QStringLiteral("C"), std::nullopt, SegmentType::collection))));
}

} // namespace

TEST(MenuPanelContent, WithoutPicturesOnlyAddAndOpenAreLive)
{
    PanelContent f;
    EXPECT_FALSE(f.child("placeholderContainer")->isHidden());
    EXPECT_TRUE(f.child("slotsContainer")->isHidden());
    for (const char* name : {"nextWallpaperButton", "rollStatusButton", "changeIntervalButton"})
        EXPECT_FALSE(f.child(name)->isEnabled()) << name;
    EXPECT_TRUE(f.child("remainingTimeLabel")->isHidden());
    f.click("addButton");
    f.click("openVeloraButton");
    // The numbers prove the order. Add raised the application while no route was stored and pushed
    // explore afterwards; Open then raised it with that one route present and added none.
    EXPECT_EQ(*f.log, (QStringList{QStringLiteral("raise after 0 routes"), QStringLiteral("raise after 1 routes")}));
    EXPECT_EQ(f.router->nextRoutes, QList<Route>{Route::explore()});
}

TEST(MenuPanelContent, EachClickOnNextOrPlayPauseIsOneMenuAppRequest)
{
    PanelContent f;
    f.player->changesSubject.onNext(RollChanges{{Slot(QStringLiteral("0"), WallpaperSegment(Image(QStringLiteral("i"), {}, {}),
        PackageSegment(PreviewSegment(QStringLiteral("c"), QStringLiteral("C"), std::nullopt, SegmentType::collection))))}, {}});
    f.scheduler->advanceBy(10ms);
    f.click("nextWallpaperButton");
    f.click("rollStatusButton");
    f.click("rollStatusButton");
    // Stops the test here if the count is wrong, since front() on an empty list is undefined.
    ASSERT_EQ(f.player->nexts->size(), 1u);
    EXPECT_EQ(f.player->nexts->front(), (QVariantMap{{QStringLiteral("source"), QStringLiteral("Menu App")}}));
    // The status subject is not fed between the two clicks, so the second one must send its own
    // request without waiting for the player to answer the first.
    EXPECT_EQ(f.player->toggles->size(), 2u);
}

// The panel says whose it is; each picture's buttons say what they do to which picture.
TEST(MenuPanelContent, ThePanelAndEachPicturesButtonsAreNamed)
{
    MenuPanel panel;
    QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&panel);
    EXPECT_EQ(window->role(), QAccessible::Dialog);
    EXPECT_EQ(window->text(QAccessible::Name), QStringLiteral("Velora"));

    PanelContent f;
    f.player->changesSubject.onNext(RollChanges{{pictureSlot()}, {}});
    f.scheduler->advanceBy(10ms);
    // The roll holds a single picture, so each name should match one button. A missing or doubled
    // button changes the length of this list and fails the comparison, and the entries follow the
    // order of the names in the loop.
    QStringList heard;
    for (const char* name : {"deleteButton", "openButton", "favoriteButton"})
        for (QWidget* button : f.controller->view()->findChildren<QWidget*>(QLatin1String(name)))
            heard << QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name);
    EXPECT_EQ(heard, (QStringList{"Remove i from the Roll", "Open the collection of i", "Add i to Favorites"}));
}

TEST(MenuPanelContent, EachShowingIsReportedOnce)
{
    PanelContent f;
    // The fixture's constructor has already shown the window, so the count starts at one. Hiding
    // must add nothing and the second show exactly one more.
    EXPECT_EQ(opened(*f.tracker), 1);
    f.window.hide();
    f.window.show();
    EXPECT_EQ(opened(*f.tracker), 2);
}

TEST(MenuPanelContent, TheIntervalButtonPopsTheMenuUpAtItsBottomRight)
{
    PanelContent f;
    f.player->changesSubject.onNext(RollChanges{{Slot(QStringLiteral("0"), WallpaperSegment(Image(QStringLiteral("i"), {}, {}),
        PackageSegment(PreviewSegment(QStringLiteral("c"), QStringLiteral("C"), std::nullopt, SegmentType::collection))))}, {}});
    f.scheduler->advanceBy(10ms);
    std::vector<bool> states;
    // Subscribed before the click so that the opening is caught. The exact list expected at the
    // end also means that subscribing must not deliver a starting value.
    f.controller->intervalMenu().opened().subscribe([&](bool open) { states.push_back(open); }).disposed(f.bag);
    auto* anchor = f.child("changeIntervalButton");
    ASSERT_TRUE(anchor->isEnabled());
    f.click("changeIntervalButton");
    QMenu* menu = f.controller->intervalMenu().menu().qMenu();
    // The click has to return while the menu is still up; only then can its position be read
    // before cancelTracking closes it.
    ASSERT_TRUE(menu->isVisible());
    // The point (width, height) in the button's own coordinates is its bottom right corner. It is
    // mapped to the screen because a popup's pos() is in screen coordinates.
    EXPECT_EQ(menu->pos(), anchor->mapToGlobal(QPoint(anchor->width(), anchor->height())));
    f.controller->intervalMenu().menu().cancelTracking();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

// The content as the program hosts it: inside the tray panel's backdrop, shown by the tray controller.
struct TrayPanel {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeQueueWorker> player = std::make_shared<test::FakeQueueWorker>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    // The view controller reads this shared date through the lambda it is given. Assigning to it
    // changes what the controller takes as now, while advancing the scheduler leaves it as it was.
    std::shared_ptr<Date> clock = std::make_shared<Date>(Date::fromMicroseconds(1'000'000'000'000LL));
    std::shared_ptr<MenuViewController> content;
    std::shared_ptr<MenuController> controller;

    TrayPanel()
    {
        static const bool started = (resources::load(), startRivulo(), startCompendo(), true);
        (void)started;
        content = std::make_shared<MenuViewController>(player, nullptr, tracker, nullptr, nullptr, nullptr,
                                                       std::make_shared<test::FakeRouter>(), [clock = clock] { return *clock; });
        auto item = std::make_shared<test::FakeMenuStatusItem::State>();
        item->geometry = QRect(300, 0, 24, 24);
        controller = MenuController::create(content, MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32),
                                            std::make_unique<test::FakeMenuStatusItem>(item));
        // The roll and status arrive while the panel is still closed. The next change is due 90
        // seconds after the clock's start, and the countdown test works from that figure.
        player->changesSubject.onNext(RollChanges{{pictureSlot()}, {}});
        player->statusSubject.onNext(PlayerStatus::playing(later(90'000'000LL)));
        scheduler->advanceBy(10ms);
    }
    // Closes a panel that a test left open, then advances a second so that work still scheduled
    // can run. This happens in the destructor body because the members are still alive there.
    ~TrayPanel()
    {
        if (controller->isOpen())
            controller->togglePanel();
        scheduler->advanceBy(1s);
    }
    // Counts from the clock's present value, so assigning the result back to the clock moves it on
    // by that amount.
    Date later(std::int64_t microseconds) const { return Date::fromMicroseconds(clock->microseconds() + microseconds); }
    template<class W = QWidget>
    W* child(const char* name) const
    {
        return content->view()->findChild<W*>(QLatin1String(name));
    }
};

TEST(MenuPanelContent, InTheTrayPanelItCountsDownWhileOpenAndReportsEachOpening)
{
    TrayPanel f;
    auto* remaining = f.child<kit::TextField>("remainingTimeLabel");
    ASSERT_NE(remaining, nullptr);
    // The content is built and fed by now but not shown, and only a showing may be reported.
    EXPECT_EQ(opened(*f.tracker), 0);

    f.controller->togglePanel();
    f.scheduler->advanceBy(10ms);
    ASSERT_TRUE(f.controller->panel()->isVisible());
    EXPECT_TRUE(remaining->isVisible());
    EXPECT_EQ(remaining->stringValue().toStdString(), "1m Remaining");
    EXPECT_EQ(opened(*f.tracker), 1);
    // Ticks that leave the text as it was draw nothing again.
    QCoreApplication::processEvents();
    test::EventCount paints(QEvent::Paint, {remaining});
    // The time left goes from 90 to 89, 88 and 87 seconds, which all read as one minute, so the
    // label has no reason to repaint.
    for (int tick = 0; tick < 3; ++tick) {
        *f.clock = f.later(1'000'000LL);
        f.scheduler->advanceBy(1s);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(remaining->stringValue().toStdString(), "1m Remaining");
    EXPECT_EQ(paints.count, 0) << "the label was drawn again each second";
    *f.clock = f.later(37'500'000LL);
    // 90 - 3 - 37.5 leaves 49.5 seconds, which the label shows as 50s. The clock was moved first,
    // so this tick is the one that picks the new time up.
    f.scheduler->advanceBy(1s);
    EXPECT_EQ(remaining->stringValue().toStdString(), "50s Remaining") << "ticks while open";

    f.controller->togglePanel();
    f.scheduler->advanceBy(1s);
    ASSERT_FALSE(f.controller->panel()->isVisible());
    *f.clock = f.later(20'000'000LL);
    f.scheduler->advanceBy(3s);
    EXPECT_EQ(remaining->stringValue().toStdString(), "50s Remaining") << "stands still while closed";
    EXPECT_EQ(opened(*f.tracker), 1);

    f.controller->togglePanel();
    f.scheduler->advanceBy(10ms);
    // The clock moved 20 seconds while the panel was closed, leaving 29.5. Reopening must work the
    // text out from the clock again, not carry on from the 50s that was showing.
    EXPECT_EQ(remaining->stringValue().toStdString(), "30s Remaining");
    EXPECT_EQ(opened(*f.tracker), 2);
}

TEST(MenuPanelContent, TheRowUnderThePointerIsLegible)
{
    TrayPanel f;
    f.controller->togglePanel();
    f.scheduler->advanceBy(10ms);
    MenuPanel& panel = *f.controller->panel();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&panel));
    auto* row = f.child("nextWallpaperButton");
    auto* title = f.child<kit::TextField>("nextLabel");
    // The first move rests 8 pixels above the row and the second lands in its middle, so the
    // pointer really crosses into the row.
    QTest::mouseMove(panel.windowHandle(), row->mapTo(&panel, QPoint(row->width() / 2, -8)));
    QTest::mouseMove(panel.windowHandle(), row->mapTo(&panel, QPoint(row->width() / 2, row->height() / 2)));
    ASSERT_TRUE(title->isHighlighted()) << "the pointer is in the row";

    // The grabbed image is measured in device pixels, so widget positions are multiplied by its
    // ratio: at a ratio of 2, point (100, 20) is read from pixel (200, 40).
    const QImage shown = panel.grab().toImage();
    // Right of the title, where only the row's own background is drawn.
    const QColor behind = shown.pixelColor(row->mapTo(&panel, QPoint(row->width() - 4, row->height() / 2)) * shown.devicePixelRatio());
    EXPECT_GE(test::contrastRatio(title->textColor(), behind), 3.0)
        << title->textColor().name().toStdString() << " on " << behind.name().toStdString();
}

} // namespace velora
