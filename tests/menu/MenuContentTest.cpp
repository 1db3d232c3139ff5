#include "Compendo/StartCompendo.h"
#include "Menu/MenuItemViewModel.h"
#include "Rivulo/StartRivulo.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Menu/MenuViewModel.h"
#include "Menu/RotateIntervalMenu.h"
#include "kit/MenuItem.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeTrackerService.h"

#include <QAbstractButton>
#include <QWidget>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

class LoggingRouter final : public RouterProtocol {
public:
    explicit LoggingRouter(std::shared_ptr<QStringList> log) : log_(std::move(log)) {}
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override
    {
        auto log = log_;
        return rx::AnyObserver<Route>(std::function<void(const Route&)>([log](const Route& route) { log->append(route.name()); }));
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

// A player whose interval writes, next and toggle requests the test reads.
class CountingPlayer final : public QueuePlayerProtocol {
public:
    test::FakeQueuePlayer base;
    rx::PublishSubject<double> intervalWrites;
    std::shared_ptr<std::vector<QVariantMap>> nexts = std::make_shared<std::vector<QVariantMap>>();
    std::shared_ptr<std::vector<QVariantMap>> toggles = std::make_shared<std::vector<QVariantMap>>();

    rx::Observable<RollChanges> changes() const override { return base.changes(); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return base.desktops(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return base.playerStatus(); }
    rx::Observable<double> totalDuration() const override { return base.totalDuration(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return base.wallpaperSet(); }
    rx::ControlProperty<double> interval() const override
    {
        return rx::ControlProperty<double>(rx::Observable<double>::never(), intervalWrites.asObserver());
    }
    rx::ControlProperty<PlayerMode> playerMode() const override { return base.playerMode(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return base.rotateMode(); }
    rx::Observable<PaperState> paperState(const QString& c, const QString& i) const override { return base.paperState(c, i); }
    rx::AnyObserver<rx::Unit> next(const QVariantMap& meta) const override { return recorder(nexts, meta); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& meta) const override { return recorder(toggles, meta); }

private:
    static rx::AnyObserver<rx::Unit> recorder(std::shared_ptr<std::vector<QVariantMap>> into, QVariantMap meta)
    {
        return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>([into, meta](const rx::Unit&) { into->push_back(meta); }));
    }
};

Slot slot(const QString& imageId)
{
    return Slot(imageId, WallpaperSegment(Image(imageId, {}, {}),
                                          PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), std::nullopt, SegmentType::collection))));
}

template<class T>
std::shared_ptr<std::vector<T>> record(const rx::Observable<T>& stream, rx::DisposeBag& bag)
{
    auto values = std::make_shared<std::vector<T>>();
    stream.subscribe([values](const T& value) { values->push_back(value); }).disposed(bag);
    return values;
}

struct ContentFixture {
    ContentFixture()
    {
        static const bool cells = (startRivulo(), startCompendo(), true);
        (void)cells;
    }
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<CountingPlayer> player = std::make_shared<CountingPlayer>();
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    Date clock = Date::fromSeconds(1000);
    MenuViewModel model{player, std::make_shared<LoggingRouter>(log), std::make_shared<test::FakeTrackerService>(),
                        [this] { return Date::fromMicroseconds(clock.microseconds() + std::chrono::duration_cast<std::chrono::microseconds>(scheduler->clock()).count()); }};
    rx::DisposeBag bag;
};

} // namespace

TEST(MenuContent, TheCountdownStaysHiddenWhilePausedWhenTheSlotsChange)
{
    ContentFixture f;
    auto hidden = record(f.model.isRemainingTimeHidden().asObservable(), f.bag);
    auto text = record(f.model.remainingTimeText().asObservable(), f.bag);
    f.player->base.statusSubject.onNext(PlayerStatus::paused(3600));
    f.player->base.changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1"))}, {}});
    f.scheduler->advanceBy(10ms);
    f.player->base.changesSubject.onNext(RollChanges{{slot(QStringLiteral("i1")), slot(QStringLiteral("i2"))}, {}});
    f.scheduler->advanceBy(10ms);
    ASSERT_FALSE(hidden->empty());
    EXPECT_TRUE(hidden->back());
    EXPECT_EQ(text->back(), QStringLiteral("1h Remaining"));
    f.player->base.changesSubject.onNext(RollChanges{});
    f.player->base.statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(1090)));
    f.scheduler->advanceBy(10ms);
    EXPECT_TRUE(hidden->back()) << "no slots";
}

TEST(MenuContent, OnlyAPlayingStatusTicks)
{
    ContentFixture f;
    auto text = record(f.model.remainingTimeText().asObservable(), f.bag);
    f.player->base.statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(1090)));
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(text->back(), QStringLiteral("1m Remaining"));
    f.scheduler->advanceBy(31s);
    EXPECT_EQ(text->back(), QStringLiteral("59s Remaining"));
    f.player->base.statusSubject.onNext(PlayerStatus::paused(45));
    f.scheduler->advanceBy(1ms);
    const auto count = text->size();
    f.scheduler->advanceBy(5s);
    EXPECT_EQ(text->size(), count);
    EXPECT_EQ(text->back(), QStringLiteral("45s Remaining"));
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
    MenuItemViewModel item(slot(QStringLiteral("i1")).wallpaper(),
                           {std::make_shared<LoggingRouter>(f.log), f.player, nullptr, [log = f.log] { log->append(QStringLiteral("raise")); }});
    item.opened().onNext({});
    EXPECT_EQ(*f.log, (QStringList{QStringLiteral("raise"), QStringLiteral("collection(c1)")}));
}

TEST(MenuContent, TheStripKeepsItsIndexOnAnExistingCell)
{
    ContentFixture f;
    rx::PublishSubject<std::vector<Slot>> playing;
    auto strip = std::make_shared<MenuSlotsViewContoller>(std::make_shared<MenuSlotsViewModel>(
        playing.asObservable(), MenuItemViewModel::Services{std::make_shared<LoggingRouter>(f.log), f.player, nullptr, [] {}}));
    QWidget* view = strip->view();
    auto* left = view->findChild<QAbstractButton*>(QStringLiteral("leftButtonContainer"));
    auto* right = view->findChild<QAbstractButton*>(QStringLiteral("rightButtonContainer"));
    playing.onNext({slot(QStringLiteral("a")), slot(QStringLiteral("b")), slot(QStringLiteral("c"))});
    f.scheduler->advanceBy(1ms);
    EXPECT_TRUE(left->isHidden());
    EXPECT_FALSE(right->isHidden());
    right->click();
    right->click();
    right->click();
    EXPECT_EQ(strip->currentSlotChangedSubject.value(), 2);
    EXPECT_TRUE(right->isHidden());

    playing.onNext({slot(QStringLiteral("a")), slot(QStringLiteral("b"))});
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(strip->currentSlotChangedSubject.value(), 1) << "clamped";
    EXPECT_FALSE(left->isHidden());
    EXPECT_TRUE(right->isHidden());

    playing.onNext({slot(QStringLiteral("a"))});
    f.scheduler->advanceBy(1ms);
    EXPECT_TRUE(left->isHidden());
    EXPECT_TRUE(right->isHidden());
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
    menu.didSelect(menu.menu().itemAt(6));
    menu.didSelect(menu.menu().itemAt(3));
    menu.didSelect(menu.menu().itemAt(3));
    kit::MenuItem stray(QStringLiteral("x"));
    stray.setRepresentedObject(QStringLiteral("604800"));
    menu.didSelect(&stray);
    EXPECT_EQ(*writes, (std::vector<double>{604800, 21600, 21600}));
}

} // namespace velora
