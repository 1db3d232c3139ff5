/*
 * Checks the menu strip's item models and the strip's controller against fake services. A test
 * builds an ItemFixture, hands its services() to a model, pushes clicks, slot lists or download
 * states into subjects, and then reads what the fakes recorded or what a subscription delivered.
 * Timed work runs on the fixture's test scheduler, so it waits until a test advances the clock.
 * The last two tests put the strip's controller in a real window and look at its collection view.
 */
#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "Menu/MenuItemViewModel.h"
#include "Menu/MenuSlotsViewContoller.h"
#include "Menu/MenuSlotsViewModel.h"
#include "Preferences/UserDefaults.h"
#include "Rivulo/StartRivulo.h"
#include "UI/FlatButton.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/CollectionView.h"
#include "kit/ProgressIndicator.h"
#include "kit/Window.h"
#include "rx/BehaviorSubject.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeQueueWorker.h"
#include "support/FakeRepository.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// A player whose pictures' download states the test sets.

WallpaperSegment picture(const QString& imageId, std::optional<QString> previewSlug, std::optional<QString> imageSlug = std::nullopt)
{
    // The package is the collection c1 for each picture, so picture i1 goes out under the id
    // c1/i1, which the like and remove tests expect. The first slug belongs to the collection, the
    // second to the picture itself.
    return WallpaperSegment(Image(imageId, {}, {}, imageSlug),
                            PackageSegment(PreviewSegment(QStringLiteral("c1"), QStringLiteral("C"), previewSlug, SegmentType::collection)));
}

// Member order matters here: the scope needs the scheduler, and the preferences need the temporary
// directory, so each is declared after what it uses.
struct ItemFixture {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    test::TemporaryXdgDirs dirs;
    // The defaults file lies under the temporary root and secrets stay in memory, so a token set
    // by a test does not outlive it.
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeQueueWorker> player = std::make_shared<test::FakeQueueWorker>();
    std::shared_ptr<test::FakeRepository> repository = std::make_shared<test::FakeRepository>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    // Declared last and so destroyed first: subscriptions end while the fakes they listen to still
    // exist.
    rx::DisposeBag bag;

    ItemFixture()
    {
        // A function-local static runs its initialiser once per process, so further fixtures do
        // not start the modules again.
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
    }
    MenuItemViewModel::Services services()
    {
        // One fake fills two of the services, so the tests find what a model sends through either
        // of them in one place.
        return {std::make_shared<test::FakeRouter>(), player, player, nullptr, repository, tracker, preferences, [] {}};
    }
};

} // namespace

TEST(MenuItem, EveryListOfSlotsBringsNewModelsInSlotOrder)
{
    ItemFixture f;
    rx::PublishSubject<std::vector<Slot>> playing;
    MenuSlotsViewModel list(playing.asObservable(), f.services());
    std::vector<MenuSlotsViewModel::Items> lists;
    // A publish subject does not replay, so the subscription has to be in place before the first
    // list is sent.
    list.items().subscribe([&](const MenuSlotsViewModel::Items& items) { lists.push_back(items); }).disposed(f.bag);
    const std::vector<Slot> three = {Slot(QStringLiteral("0"), picture(QStringLiteral("a"), std::nullopt)),
                                     Slot(QStringLiteral("1"), picture(QStringLiteral("b"), std::nullopt)),
                                     Slot(QStringLiteral("2"), picture(QStringLiteral("c"), std::nullopt))};
    playing.onNext(three);
    // The same slots again: the strip is expected to deliver a second list rather than drop it as
    // a duplicate.
    playing.onNext(three);
    ASSERT_EQ(lists.size(), 2u);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(lists[0][0]->title(), QStringLiteral("a"));
    EXPECT_EQ(lists[0][2]->title(), QStringLiteral("c"));
    // Compares pointers, not contents: equal slots must still give a different model object in the
    // second list.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_NE(lists[0][i], lists[1][i]);
}

TEST(MenuItem, EachLikeClickNegatesTheStoredStateAndIsReported)
{
    ItemFixture f;
    MenuItemViewModel item(picture(QStringLiteral("i1"), std::nullopt), f.services());
    // The values are dropped; the test reads the outcome from the repository and the tracker.
    item.favoriting().subscribe([](bool) {}).disposed(f.bag);
    item.favorited().onNext({});
    item.favorited().onNext({});
    using Like = std::pair<QString, bool>;
    // The picture starts out not liked, so the first click stores true, and the second negates
    // that to false.
    EXPECT_EQ(f.repository->likes, (std::vector<Like>{{"c1/i1", true}, {"c1/i1", false}}));
    const auto events = f.tracker->events();
    ASSERT_EQ(events.size(), 2u);
    // An event is a variant, and get_if gives null for another kind, hence the assertion before it
    // is dereferenced.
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
    ASSERT_EQ(f.player->removes->size(), 1u);
    EXPECT_EQ(f.player->removes->front().value(QStringLiteral("source")), QStringLiteral("Menu App"));
    EXPECT_EQ(f.player->removes->front().value(QStringLiteral("id")), QStringLiteral("c1/i1"));
}

TEST(MenuItem, OnlyACollectionWithASlugCanBeShared)
{
    ItemFixture f;
    // A slug on the picture alone gives no sharing source; the collection's own slug decides.
    EXPECT_FALSE(MenuItemViewModel(picture(QStringLiteral("i1"), std::nullopt, QStringLiteral("img")), f.services()).sharingSource());
    EXPECT_TRUE(MenuItemViewModel(picture(QStringLiteral("i1"), QStringLiteral("sea")), f.services()).sharingSource());
}

TEST(MenuItem, AFailingDownloadStateReadsAsNotInTheRoll)
{
    ItemFixture f;
    // The state stream has already failed when the model is made. The model must turn the error
    // into one ordinary value, since the subscriber below handles values only.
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
    // Signed in before the strip is built, so the favorite button starts out visible.
    f.preferences->setToken(QStringLiteral("token"));
    rx::PublishSubject<std::vector<Slot>> playing;
    auto strip = std::make_shared<MenuSlotsViewContoller>(std::make_shared<MenuSlotsViewModel>(playing.asObservable(), f.services()));
    kit::Window window{QRect(0, 0, 220, 140)};
    window.setContentViewController(strip);
    window.show();
    playing.onNext({Slot(QStringLiteral("0"), picture(QStringLiteral("i1"), std::nullopt))});
    f.scheduler->advanceBy(1s);
    // The layout pass makes the collection view create its cells now, so that the lookup below
    // finds one.
    strip->collectionView()->layoutSubtreeIfNeeded();
    auto cell = std::dynamic_pointer_cast<RollGridComponent>(strip->collectionView()->item(kit::IndexPath{0, 0}));
    ASSERT_TRUE(cell);
    auto* spinner = cell->view()->findChild<kit::ProgressIndicator*>(QStringLiteral("spinner"));
    ASSERT_TRUE(spinner);
    EXPECT_TRUE(spinner->isAnimating()) << "loading";
    EXPECT_FALSE(cell->favoriteButton()->isHidden());
    // Passes when the button is either disabled or hidden; only a button that can be both seen and
    // used fails.
    EXPECT_FALSE(cell->shareButton()->isEnabled() && cell->shareButton()->isVisible()) << "nothing to share";

    // Both changes arrive without a new slot list, so the cell has to pick them up through its own
    // subscriptions.
    f.player->paper.onNext(PaperState::loaded);
    f.preferences->setToken(std::nullopt);
    f.scheduler->advanceBy(1s);
    EXPECT_FALSE(spinner->isAnimating()) << "normal";
    EXPECT_TRUE(cell->favoriteButton()->isHidden());
    // The same cell object as before the changes shows that the view was not reloaded.
    EXPECT_EQ(strip->collectionView()->item(kit::IndexPath{0, 0}), cell) << "no reload";
}

} // namespace velora

namespace velora {

// The strip's views can die with their window before the controller goes.
TEST(MenuItem, TheStripOutlivingItsViewsEndsQuietly)
{
    ItemFixture f;
    rx::PublishSubject<std::vector<Slot>> playing;
    auto strip = std::make_shared<MenuSlotsViewContoller>(std::make_shared<MenuSlotsViewModel>(playing.asObservable(), f.services()));
    {
        kit::Window window{QRect(0, 0, 220, 140)};
        window.setContentViewController(strip);
        window.show();
        ASSERT_NE(strip->collectionView(), nullptr);
        // Deletes the view while the window is still alive; the window itself goes at the end of
        // the block, and the controller outlives both.
        delete strip->view();
    }
    // The controller must report null here rather than a pointer to the deleted view.
    EXPECT_EQ(strip->collectionView(), nullptr);
    // Destroys the controller last, when there are no views left for its clean-up to touch.
    strip.reset();
}

} // namespace velora
