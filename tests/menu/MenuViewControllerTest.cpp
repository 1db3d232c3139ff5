#include "Application/VeloraApplication.h"
#include "Compendo/StartCompendo.h"
#include "Menu/MenuViewController.h"
#include "Menu/RotateIntervalMenu.h"
#include "Rivulo/StartRivulo.h"
#include "UI/HighlightableButton.h"
#include "kit/Menu.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueueWorker.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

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
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
        controller = std::make_shared<MenuViewController>(player, nullptr, tracker, nullptr, nullptr, nullptr,
                                                          router);
        window.setContentViewController(controller);
        window.show();
        VeloraApplication::instance().launchingSubject.asObservable()
            .subscribe([log = log, router = router](VeloraApplication::Sender) {
                log->append(QStringLiteral("raise after %1 routes").arg(router->nextRoutes.size()));
            })
            .disposed(bag);
        player->changesSubject.onNext(RollChanges{});
        player->statusSubject.onNext(PlayerStatus::paused(60));
        scheduler->advanceBy(10ms);
    }
    template<class W = QWidget>
    W* child(const char* name) const
    {
        return controller->view()->findChild<W*>(QLatin1String(name));
    }
    void click(const char* name)
    {
        QTest::mouseClick(child(name), Qt::LeftButton);
        scheduler->advanceBy(10ms);
    }
};

int opened(const test::FakeTrackerService& tracker)
{
    int count = 0;
    for (const auto& event : tracker.events())
        count += std::holds_alternative<TrackerService::MenuAppOpened>(event);
    return count;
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
    ASSERT_EQ(f.player->nexts->size(), 1u);
    EXPECT_EQ(f.player->nexts->front(), (QVariantMap{{QStringLiteral("source"), QStringLiteral("Menu App")}}));
    EXPECT_EQ(f.player->toggles->size(), 2u);
}

TEST(MenuPanelContent, EachShowingIsReportedOnce)
{
    PanelContent f;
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
    f.controller->intervalMenu().opened().subscribe([&](bool open) { states.push_back(open); }).disposed(f.bag);
    auto* anchor = f.child("changeIntervalButton");
    ASSERT_TRUE(anchor->isEnabled());
    f.click("changeIntervalButton");
    QMenu* menu = f.controller->intervalMenu().menu().qMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(menu->pos(), anchor->mapToGlobal(QPoint(anchor->width(), anchor->height())));
    f.controller->intervalMenu().menu().cancelTracking();
    EXPECT_EQ(states, (std::vector<bool>{true, false}));
}

} // namespace velora
