/*
 * Checks the view models of a collection, of its single images and of a category without creating
 * widgets. Input goes in through the models' own observers, such as addToRoll() and
 * toggleFavorite(), and through the subjects of the fakes; results are read from the models'
 * drivers and from what the fake queue, repository, tracker, router and preferences recorded. Time
 * is virtual and moved by hand, which lets presses fall at exact distances around the 0.3 s limit.
 * Tests that run a table of cases make new fakes for each case, because the recorded requests and
 * counters add up.
 */
#include "Analytics/TrackerService.h"
#include "ExploreFixture.h"
#include "account/SharingSource.h"
#include "screens/explore/CategoryViewModel.h"
#include "screens/explore/CollectionViewModel.h"
#include "screens/explore/PlaceholderVisibility.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Command = test::FakeQueueService::Command;

namespace {

struct Opened {
    explicit Opened(bool reachable = true) : fakes(reachable) {}
    // The event reaches the model's drivers once the scheduler moves, so 1 ms is added here. Tests
    // that place presses on the clock have to allow for that step.
    void deliver(const Collection& collection)
    {
        fakes.repository->collectionEvents.onNext(rx::Event<Collection>::next(collection));
        fakes.scheduler->advanceBy(1ms);
    }
    // The model is built from the fakes, so they come first. The bag comes last and is therefore
    // destroyed first, which ends the subscriptions while the model and the fakes still exist.
    test::ExploreFakes fakes;
    CollectionViewModel model{QStringLiteral("c"), fakes.services()};
    rx::DisposeBag bag;
};

// Collects each value a driver delivers, including one handed over on subscription, so tests can
// compare whole sequences and notice a repeated or extra value. The callback shares ownership of
// the vector, which keeps it valid even if the caller drops its pointer before the bag ends the
// subscription.
template<class T>
std::shared_ptr<std::vector<T>> recorded(const rx::Driver<T>& driver, rx::DisposeBag& bag)
{
    auto values = std::make_shared<std::vector<T>>();
    driver.drive([values](const T& value) { values->push_back(value); }).disposed(bag);
    return values;
}

} // namespace

TEST(CollectionViewModel, TheRollButtonActsOnTheStateAtThePressAtMostOncePerThreeTenths)
{
    struct Case {
        const char* name;
        // (time, status) reports and press times.
        std::vector<std::pair<std::chrono::milliseconds, Existence>> statuses;
        std::vector<std::chrono::milliseconds> presses;
        std::vector<Command> expected;
        int addedCollections;
    };
    // In the fourth case the presses are 190 ms apart and the second is dropped. In the last they
    // are exactly 300 ms apart, 10 to 310, so both count; the status became full at 100 ms, and
    // the second press therefore removes.
    const Case cases[] = {
        {"before any status: nothing", {}, {10ms}, {}, 0},
        {"in part: removed, not completed", {{0ms, Existence::half}}, {10ms}, {Command::remove}, 0},
        {"out: added and counted", {{0ms, Existence::null}}, {10ms}, {Command::append}, 1},
        {"two presses within 0.3 s: one request", {{0ms, Existence::null}}, {10ms, 200ms}, {Command::append}, 1},
        {"a press 0.3 s later reads the state then", {{0ms, Existence::null}, {100ms, Existence::full}}, {10ms, 310ms},
         {Command::append, Command::remove}, 1},
    };
    for (const Case& test : cases) {
        Opened screen;
        auto& fakes = screen.fakes;
        // All reports and presses are put on the clock before it moves, so they run in order of
        // time during the single advance to 1 s.
        for (const auto& [at, status] : test.statuses)
            fakes.scheduler->scheduleAt(at, [&fakes, status] { fakes.queue->statusSubject.onNext(status); });
        for (auto at : test.presses)
            fakes.scheduler->scheduleAt(at, [&screen] { screen.model.addToRoll().onNext({}); });
        fakes.scheduler->advanceTo(1s);
        std::vector<Command> commands;
        for (const auto& request : fakes.queue->requests) {
            commands.push_back(request.command);
            EXPECT_EQ(request.meta, (QVariantMap{{QStringLiteral("source"), QStringLiteral("Collection")}})) << test.name;
            // A request for the whole collection names no image; requests from a single image do,
            // as the item test shows.
            EXPECT_FALSE(request.imgId.has_value()) << test.name;
        }
        EXPECT_EQ(commands, test.expected) << test.name;
        // Only adding counts: it raises the collection counter and prompts the rater once. Removal
        // does neither, and the counter for single images stays at zero in all cases.
        EXPECT_EQ(fakes.preferences->numberOfAddedCollections(), test.addedCollections) << test.name;
        EXPECT_EQ(fakes.preferences->numberOfSetImage(), 0) << test.name;
        EXPECT_EQ(fakes.rater->prompts, test.addedCollections) << test.name;
    }
}

TEST(CollectionViewModel, TheFavouriteIsReportedBeforeItIsStoredOncePerThreeTenths)
{
    Opened screen;
    auto& fakes = screen.fakes;
    std::vector<std::size_t> eventsAtLike;
    // Notes how many tracker events exist at the moment the like reaches the repository. A value
    // of 1 shows that the event was sent first; 0 would mean the order was reversed.
    fakes.repository->onLike = [&](const test::FakeRepository::Like&) { eventsAtLike.push_back(fakes.tracker->events().size()); };
    // The collection starts as a favourite, so the toggle must ask for false. The second press
    // comes 100 ms after the first and is dropped.
    fakes.repository->collectionLiked.onNext(true);
    fakes.scheduler->advanceBy(1ms);
    screen.model.toggleFavorite().onNext({});
    fakes.scheduler->advanceBy(100ms);
    screen.model.toggleFavorite().onNext({});
    fakes.scheduler->advanceBy(1s);

    ASSERT_EQ(fakes.repository->likeRequests.size(), 1u);
    EXPECT_FALSE(fakes.repository->likeRequests[0].value);
    EXPECT_FALSE(fakes.repository->likeRequests[0].imgId.has_value());
    EXPECT_EQ(eventsAtLike, std::vector<std::size_t>{1});
    const auto events = fakes.tracker->events();
    ASSERT_EQ(events.size(), 1u);
    const auto* like = std::get_if<TrackerService::Like>(&events[0]);
    ASSERT_NE(like, nullptr);
    EXPECT_EQ(like->src, TrackerService::Source(TrackerService::Source::collectionScreen));
    EXPECT_EQ(like->clnId, QStringLiteral("c"));
    EXPECT_FALSE(like->imgId.has_value());
    EXPECT_FALSE(like->value);
}

TEST(CollectionViewModel, SharingNeedsASlug)
{
    for (const std::optional<QString>& slug : {std::optional<QString>(), std::optional<QString>(QStringLiteral("summer"))}) {
        Opened screen;
        auto sources = recorded(screen.model.sharingSource(), screen.bag);
        screen.deliver(test::collection(QStringLiteral("c"), 2, slug));
        // Without a slug the driver still delivers one value, a null pointer, so a listener can
        // turn sharing off instead of waiting.
        ASSERT_EQ(sources->size(), 1u);
        EXPECT_EQ(sources->back() != nullptr, slug.has_value());
        if (sources->back()) {
            const auto& content = std::get<SharingSource::Content::Cln>(sources->back()->content().value);
            EXPECT_EQ(content.cln.id, QStringLiteral("c"));
            EXPECT_EQ(content.cln.slug, slug);
        }
    }
}

TEST(CollectionViewModel, PlaceholderAndRollAvailabilityFollowReachabilityAndContent)
{
    struct Case {
        const char* name;
        bool reachable;
        // No value means that no collection is delivered at all, which differs from 0, a delivered
        // collection without images.
        std::optional<int> images;
        std::vector<bool> placeholderHidden;
        std::vector<bool> addToRoll;
    };
    // The placeholder shows only when offline and empty at once, while adding to the Roll needs
    // both a connection and images. Before any content arrives a reachable screen already hides
    // the placeholder but says nothing about the Roll.
    const Case cases[] = {
        {"reachable: hidden before anything arrives", true, std::nullopt, {true}, {}},
        {"offline with images", false, 3, {true}, {false}},
        {"offline and empty", false, 0, {false}, {false}},
        {"online and empty", true, 0, {true}, {false}},
        {"online with images", true, 2, {true}, {true}},
    };
    for (const Case& test : cases) {
        Opened screen(test.reachable);
        auto hidden = recorded(screen.model.isPlaceholderHidden(), screen.bag);
        auto available = recorded(screen.model.isAddToRollAvailable(), screen.bag);
        screen.fakes.scheduler->advanceBy(1ms);
        if (test.images)
            screen.deliver(test::collection(QStringLiteral("c"), *test.images));
        EXPECT_EQ(*hidden, test.placeholderHidden) << test.name;
        EXPECT_EQ(*available, test.addToRoll) << test.name;
    }
}

TEST(CollectionViewModel, AReachableReportEndsFollowingTheContent)
{
    Opened screen(false);
    auto hidden = recorded(screen.model.isPlaceholderHidden(), screen.bag);
    screen.deliver(test::collection(QStringLiteral("c"), 0));
    screen.fakes.reachability->setReachable(true);
    screen.fakes.scheduler->advanceBy(1ms);
    screen.deliver(test::collection(QStringLiteral("c"), 0));
    // Offline and empty gives false, the report of reachability gives true, and the second empty
    // collection adds nothing because the content is no longer followed.
    EXPECT_EQ(*hidden, (std::vector<bool>{false, true}));
    // Each report of reachability forces one download; a report of none forces nothing.
    EXPECT_EQ(screen.fakes.repository->forces, 1);
    screen.fakes.reachability->setReachable(false);
    EXPECT_EQ(screen.fakes.repository->forces, 1);
}

TEST(CollectionViewModel, EachAppearanceSetsTheBackImage)
{
    Opened screen;
    int changes = 0;
    // The current image is delivered on subscription and is skipped, so only later settings count.
    // Going off screen sets nothing, hence 2 changes for three calls.
    screen.fakes.appearance->backImage().asObservable().skip(1).subscribe([&](const QIcon&) { ++changes; }).disposed(screen.bag);
    screen.model.onscreen().onNext(true);
    screen.model.onscreen().onNext(false);
    screen.model.onscreen().onNext(true);
    EXPECT_EQ(changes, 2);
}

TEST(CollectionItemViewModel, RollFavouriteAndPreviewOfOneImage)
{
    struct Case {
        const char* name;
        std::optional<bool> inRoll;
        std::vector<std::chrono::milliseconds> presses;
        std::vector<Command> expected;
    };
    // In the second case the presses are 90 ms apart, so one append results. Without a known state
    // a press does nothing, since it could mean either adding or removing.
    const Case cases[] = {
        {"in the Roll: removed", true, {10ms}, {Command::remove}},
        {"not in it: added and counted", false, {10ms, 100ms}, {Command::append}},
        {"state unknown: nothing", std::nullopt, {10ms}, {}},
    };
    for (const Case& test : cases) {
        Opened screen;
        auto& fakes = screen.fakes;
        auto items = recorded(screen.model.elements(), screen.bag);
        screen.deliver(test::collection(QStringLiteral("c"), 1));
        ASSERT_EQ(items->back().size(), 1u);
        const auto item = items->back()[0];
        if (test.inRoll)
            fakes.queue->existsSubject.onNext(*test.inRoll);
        // Times are relative to the present clock, because deliver() has already moved it by 1 ms.
        for (auto at : test.presses)
            fakes.scheduler->scheduleAt(fakes.scheduler->clock() + at, [item] { item->addToRoll().onNext({}); });
        fakes.scheduler->advanceBy(1s);
        std::vector<Command> commands;
        for (const auto& request : fakes.queue->requests) {
            commands.push_back(request.command);
            EXPECT_EQ(request.imgId, QStringLiteral("c-img0")) << test.name;
        }
        EXPECT_EQ(commands, test.expected) << test.name;
        const int added = test.expected == std::vector<Command>{Command::append} ? 1 : 0;
        // An added image raises the counter for images and leaves the one for collections alone,
        // the reverse of the collection's own button.
        EXPECT_EQ(fakes.preferences->numberOfSetImage(), added) << test.name;
        EXPECT_EQ(fakes.preferences->numberOfAddedCollections(), 0) << test.name;
    }

    Opened screen;
    auto items = recorded(screen.model.elements(), screen.bag);
    screen.deliver(test::collection(QStringLiteral("c"), 1));
    const auto item = items->back()[0];
    EXPECT_EQ(item->attributes().title(), QStringLiteral("c-img0"));
    // Two selections 100 ms apart open one route, and the two favourite presses at the same
    // instant store one like.
    item->selected().onNext({});
    screen.fakes.scheduler->advanceBy(100ms);
    item->selected().onNext({});
    item->toggleFavorite().onNext({});
    item->toggleFavorite().onNext({});
    screen.fakes.scheduler->advanceBy(1s);
    EXPECT_EQ(screen.fakes.router->nextRoutes, QList<Route>{Route::image(QStringLiteral("c-img0"), QStringLiteral("c"))});
    ASSERT_EQ(screen.fakes.repository->likeRequests.size(), 1u);
    EXPECT_EQ(screen.fakes.repository->likeRequests[0].imgId, QStringLiteral("c-img0"));
    // No favourite state was reported for this image, so the first toggle asks for true.
    EXPECT_TRUE(screen.fakes.repository->likeRequests[0].value);
    ASSERT_EQ(screen.fakes.tracker->events().size(), 1u);
    EXPECT_EQ(std::get<TrackerService::Like>(screen.fakes.tracker->events()[0]).imgId, QStringLiteral("c-img0"));
}

TEST(CollectionItemViewModel, SharingFollowsTheCollectionsSlug)
{
    test::ExploreFakes fakes;
    // The image has a slug but its collection has none, so there is nothing to share. The second
    // collection is the opposite case, and there the source exists although the image's own slug
    // is empty.
    const Collection withoutSlug(test::segment("a"), {test::picture("i", QStringLiteral("img-slug"))});
    EXPECT_EQ(CollectionItemViewModel(withoutSlug, withoutSlug.images()[0], fakes.services()).sharingSource(), nullptr);
    const Collection withSlug(test::segment("a", SegmentType::collection, QStringLiteral("cln-slug")), {test::picture("i")});
    CollectionItemViewModel item(withSlug, withSlug.images()[0], fakes.services());
    ASSERT_NE(item.sharingSource(), nullptr);
    const auto& content = std::get<SharingSource::Content::Img>(item.sharingSource()->content().value);
    EXPECT_EQ(content.img.id, QStringLiteral("i"));
    EXPECT_EQ(content.img.slug, std::nullopt);
    EXPECT_EQ(content.cln.slug, QStringLiteral("cln-slug"));
    // Read while offline, reachability starts with false.
    fakes.reachability->setReachable(false);
    std::vector<bool> seen;
    // take(1) completes after the first value, so no bag is needed and the callback cannot outlive
    // the local vector it writes to.
    item.reachable().take(1).subscribe([&](bool value) { seen.push_back(value); });
    EXPECT_EQ(seen, std::vector<bool>{false});
}

TEST(CategoryViewModel, PlaceholderAndRefreshFollowReachability)
{
    struct Case {
        const char* name;
        bool reachable;
        std::optional<int> collections;
        std::vector<bool> expected;
    };
    // Offline with nothing stored must deliver no value at all, which is why its expected list is
    // empty and not false.
    const Case cases[] = {
        {"reachable, no collections: hidden", true, 0, {true}},
        {"offline, stored collections: hidden", false, 2, {true}},
        {"offline, stored but empty: shown", false, 0, {false}},
        {"offline, nothing stored: nothing said", false, std::nullopt, {}},
    };
    for (const Case& test : cases) {
        test::ExploreFakes fakes(test.reachable);
        CategoryViewModel model(QStringLiteral("k"), fakes.services());
        rx::DisposeBag bag;
        auto hidden = recorded(model.isPlaceholderHidden(), bag);
        // Lets the initial reachability arrive before the category does, so that the cases start
        // from a known state.
        fakes.scheduler->advanceBy(1ms);
        if (test.collections) {
            std::vector<PreviewSegment> previews;
            for (int i = 0; i < *test.collections; ++i)
                previews.push_back(test::segment(QStringLiteral("c%1").arg(i)));
            fakes.repository->categoryEvents.onNext(rx::Event<Category>::next(Category(test::segment("k", SegmentType::category), previews)));
            fakes.scheduler->advanceBy(1ms);
        }
        EXPECT_EQ(*hidden, test.expected) << test.name;
        // Opening a category and receiving its content must not force a download, online or
        // offline.
        EXPECT_EQ(fakes.repository->forces, 0) << test.name;
    }
}
