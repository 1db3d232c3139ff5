#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "Menu/MenuItemViewModel.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Preferences/UserDefaults.h"
#include "Rivulo/StartRivulo.h"
#include "UI/FlatButton.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/CollectionView.h"
#include "kit/ProgressIndicator.h"
#include "kit/Window.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueuePlayer.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

using Handler = std::function<void(const rx::Unit&)>;

// A store with one liked flag and a record of like requests.
class LikeRepository final : public RepositoryProtocol {
public:
    rx::BehaviorSubject<bool> liked{false};
    std::vector<std::pair<QString, bool>> likes;

    Events<std::vector<Section>> sections(Signal) const override { return Events<std::vector<Section>>::never(); }
    Events<std::vector<PreviewSegment>> categories(Signal) const override { return Events<std::vector<PreviewSegment>>::never(); }
    Events<std::vector<Collection>> favorites(Signal) const override { return Events<std::vector<Collection>>::never(); }
    Events<Image> image(const QString&, bool, Signal) const override { return Events<Image>::never(); }
    Events<Category> category(const QString&, bool, Signal) const override { return Events<Category>::never(); }
    Events<Collection> collection(const QString&, bool, Signal) const override { return Events<Collection>::never(); }
    Events<Section> section(const QString&, bool, Signal) const override { return Events<Section>::never(); }
    rx::AnyObserver<bool> like(const QString&) const override { return rx::PublishSubject<bool>().asObserver(); }
    rx::AnyObserver<bool> like(const QString& clnId, const QString& imgId) const override
    {
        auto* self = const_cast<LikeRepository*>(this);
        return rx::AnyObserver<bool>(std::function<void(const bool&)>([self, key = clnId + '/' + imgId](const bool& value) {
            self->likes.emplace_back(key, value);
            self->liked.onNext(value);
        }));
    }
    rx::AnyObserver<LikeSets> likeImages(const QString&) const override { return rx::PublishSubject<LikeSets>().asObserver(); }
    rx::AnyObserver<LikeSets> like() const override { return rx::PublishSubject<LikeSets>().asObserver(); }

protected:
    rx::Observable<bool> existsOfType(const std::type_info&, const AnyQuery&) const override { return liked.asObservable(); }
};

class RemovingService final : public QueueServiceProtocol {
public:
    std::shared_ptr<std::vector<QVariantMap>> removes = std::make_shared<std::vector<QVariantMap>>();
    rx::AnyObserver<QString> set(const QString&, const QString&, const QVariantMap&) const override { return rx::PublishSubject<QString>().asObserver(); }
    rx::Observable<Existence> status(const QString&, std::optional<bool>) const override { return rx::Observable<Existence>::never(); }
    rx::AnyObserver<rx::Unit> appendLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return none(); }
    rx::AnyObserver<rx::Unit> removeLiked(const QString&, std::optional<bool>, const QVariantMap&) const override { return none(); }
    rx::Observable<bool> exists(const QString&, const QString&) const override { return rx::Observable<bool>::never(); }
    rx::AnyObserver<rx::Unit> appendImgId(const QString&, const QString&, const QVariantMap&) const override { return none(); }
    rx::AnyObserver<rx::Unit> removeImgId(const QString& clnId, const QString& imgId, const QVariantMap& meta) const override
    {
        QVariantMap request = meta;
        request.insert(QStringLiteral("id"), clnId + '/' + imgId);
        return rx::AnyObserver<rx::Unit>(Handler([into = removes, request](const rx::Unit&) { into->push_back(request); }));
    }

private:
    static rx::AnyObserver<rx::Unit> none() { return rx::PublishSubject<rx::Unit>().asObserver(); }
};

// A player whose pictures' download states the test sets.
class PaperPlayer final : public QueuePlayerProtocol {
public:
    test::FakeQueuePlayer base;
    rx::BehaviorSubject<PaperState> paper{PaperState::inProgress};
    rx::Observable<RollChanges> changes() const override { return base.changes(); }
    rx::Observable<QList<DesktopEntry>> desktops() const override { return base.desktops(); }
    rx::Observable<PlayerStatus> playerStatus() const override { return base.playerStatus(); }
    rx::Observable<double> totalDuration() const override { return base.totalDuration(); }
    rx::Observable<rx::Unit> wallpaperSet() const override { return base.wallpaperSet(); }
    rx::ControlProperty<double> interval() const override { return base.interval(); }
    rx::ControlProperty<PlayerMode> playerMode() const override { return base.playerMode(); }
    rx::ControlProperty<RotateMode> rotateMode() const override { return base.rotateMode(); }
    rx::Observable<PaperState> paperState(const QString&, const QString&) const override { return paper.asObservable(); }
    rx::AnyObserver<rx::Unit> next(const QVariantMap& m) const override { return base.next(m); }
    rx::AnyObserver<rx::Unit> toggle(const QVariantMap& m) const override { return base.toggle(m); }
};

class NoRouter final : public RouterProtocol {
public:
    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override { return rx::PublishSubject<Route>().asObserver(); }
    rx::AnyObserver<rx::Unit> moveBack() const override { return rx::PublishSubject<rx::Unit>().asObserver(); }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::never(); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route&) override { return {}; }
    NavigationOutput back() override { return {}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::never(); }
};

WallpaperSegment picture(const QString& imageId, std::optional<QString> previewSlug, std::optional<QString> imageSlug = std::nullopt)
{
    return WallpaperSegment(Image(imageId, {}, {}, imageSlug),
                            PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), previewSlug, SegmentType::collection)));
}

struct ItemFixture {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<PaperPlayer> player = std::make_shared<PaperPlayer>();
    std::shared_ptr<RemovingService> queue = std::make_shared<RemovingService>();
    std::shared_ptr<LikeRepository> repository = std::make_shared<LikeRepository>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    rx::DisposeBag bag;

    ItemFixture()
    {
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
    }
    MenuItemViewModel::Services services()
    {
        return {std::make_shared<NoRouter>(), player, queue, nullptr, repository, tracker, preferences, [] {}};
    }
};

} // namespace

TEST(MenuItem, EachLikeClickNegatesTheStoredStateAndIsReported)
{
    ItemFixture f;
    MenuItemViewModel item(picture(QStringLiteral("i1"), std::nullopt), f.services());
    item.favoriting().subscribe([](bool) {}).disposed(f.bag);
    item.favorited().onNext({});
    item.favorited().onNext({});
    using Like = std::pair<QString, bool>;
    EXPECT_EQ(f.repository->likes, (std::vector<Like>{{"c1/i1", true}, {"c1/i1", false}}));
    const auto events = f.tracker->events();
    ASSERT_EQ(events.size(), 2u);
    const auto* first = std::get_if<TrackerService::Like>(&events[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->src, TrackerService::Source(TrackerService::Source::menuApp));
    EXPECT_TRUE(first->value);
    EXPECT_EQ(item.title(), QStringLiteral("i1"));
}

TEST(MenuItem, RemovingSendsOneMenuAppRequestPerClick)
{
    ItemFixture f;
    MenuItemViewModel item(picture(QStringLiteral("i1"), std::nullopt), f.services());
    item.removed().onNext({});
    ASSERT_EQ(f.queue->removes->size(), 1u);
    EXPECT_EQ(f.queue->removes->front().value(QStringLiteral("source")), QStringLiteral("Menu App"));
    EXPECT_EQ(f.queue->removes->front().value(QStringLiteral("id")), QStringLiteral("c1/i1"));
}

TEST(MenuItem, OnlyACollectionWithASlugCanBeShared)
{
    ItemFixture f;
    EXPECT_FALSE(MenuItemViewModel(picture(QStringLiteral("i1"), std::nullopt, QStringLiteral("img")), f.services()).sharingSource());
    EXPECT_TRUE(MenuItemViewModel(picture(QStringLiteral("i1"), QStringLiteral("sea")), f.services()).sharingSource());
}

TEST(MenuItem, AFailingDownloadStateReadsAsNotInTheRoll)
{
    ItemFixture f;
    f.player->paper.onError(std::make_exception_ptr(std::runtime_error("gone")));
    MenuItemViewModel item(picture(QStringLiteral("i1"), std::nullopt), f.services());
    std::vector<PaperState> states;
    item.paperState().subscribe([&](PaperState state) { states.push_back(state); }).disposed(f.bag);
    f.scheduler->advanceBy(1ms);
    EXPECT_EQ(states, std::vector<PaperState>{PaperState::notInRoll});
}

TEST(MenuItem, TheCellFollowsTheDownloadAndTheSignInWithoutAReload)
{
    ItemFixture f;
    f.preferences->setToken(QStringLiteral("token"));
    rx::PublishSubject<std::vector<Slot>> playing;
    auto strip = std::make_shared<MenuSlotsViewContoller>(std::make_shared<MenuSlotsViewModel>(playing.asObservable(), f.services()));
    kit::Window window{QRect(0, 0, 220, 140)};
    window.setContentViewController(strip);
    window.show();
    playing.onNext({Slot(QStringLiteral("0"), picture(QStringLiteral("i1"), std::nullopt))});
    f.scheduler->advanceBy(1s);
    strip->collectionView()->layoutSubtreeIfNeeded();
    auto cell = std::dynamic_pointer_cast<RollGridComponent>(strip->collectionView()->item(kit::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    auto* spinner = cell->view()->findChild<kit::ProgressIndicator*>(QStringLiteral("spinner"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating()) << "loading";
    EXPECT_FALSE(cell->favoriteButton()->isHidden());
    EXPECT_FALSE(cell->shareButton()->isEnabled() && cell->shareButton()->isVisible()) << "nothing to share";

    f.player->paper.onNext(PaperState::loaded);
    f.preferences->setToken(std::nullopt);
    f.scheduler->advanceBy(1s);
    EXPECT_FALSE(spinner->isAnimating()) << "normal";
    EXPECT_TRUE(cell->favoriteButton()->isHidden());
    EXPECT_EQ(strip->collectionView()->item(kit::IndexPath{0, 0}), cell) << "no reload";
}

} // namespace velora
