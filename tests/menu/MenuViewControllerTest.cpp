#include "Application/VeloraApplication.h"
#include "Compendo/StartCompendo.h"
#include "Menu/MenuViewController.h"
#include "Menu/RotateIntervalMenu.h"
#include "Rivulo/StartRivulo.h"
#include "UI/HighlightableButton.h"
#include "kit/Menu.h"
#include "kit/Window.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeTrackerService.h"

#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

class OrderRouter final : public RouterProtocol {
public:
    explicit OrderRouter(std::shared_ptr<QStringList> log) : log_(std::move(log)) {}
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override
    {
        return rx::AnyObserver<Route>(std::function<void(const Route&)>([log = log_](const Route& route) { log->append(route.name()); }));
    }
    rx::AnyObserver<rx::Unit> moveBack() const override { return rx::PublishSubject<rx::Unit>().asObserver(); }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::never(); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route&) override { return {}; }
    NavigationOutput back() override { return {}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::never(); }

private:
    std::shared_ptr<QStringList> log_;
};

struct PanelContent {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeQueuePlayer> player = std::make_shared<test::FakeQueuePlayer>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<MenuViewController> controller;
    kit::Window window{QRect(100, 100, 260, 460)};
    rx::DisposeBag bag;

    PanelContent()
    {
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
        controller = std::make_shared<MenuViewController>(player, nullptr, tracker, nullptr, nullptr, nullptr,
                                                          std::make_shared<OrderRouter>(log));
        window.setContentViewController(controller);
        window.show();
        VeloraApplication::instance().launchingSubject.asObservable()
            .subscribe([log = log](VeloraApplication::Sender) { log->append(QStringLiteral("raise")); })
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
    EXPECT_EQ(*f.log, (QStringList{QStringLiteral("raise"), QStringLiteral("explore"), QStringLiteral("raise")}));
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
