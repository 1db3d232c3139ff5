/*
 * Drives the view model of one collection with fake services on virtual time. A test pushes a
 * collection, a queue status, a reachability change or a click into the fixture, then reads what
 * the model emitted through a Recorder and what the fakes noted: like sets, queue requests, routes
 * and tracker events. Each test builds its own Favourite, and the tests that count requests per
 * case build a new one in the loop, so that their counts start from zero.
 */
#include "LibraryFixture.h"
#include "account/SharingSource.h"
#include "screens/library/LibraryCollectionViewModel.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::makeCollection;
using test::Recorder;
using Model = LibraryCollectionViewModel;
using State = Model::LibraryState;
using Sets = RepositoryProtocol::LikeSets;

namespace {

// The base is built before the model, so services() already hands out live fakes. The bag is
// declared last and so destroyed first, which ends the subscriptions while the model still exists.
struct Favourite : test::LibraryFixture {
    void publish(const Collection& collection)
    {
        // The event alone is not enough: the 1 ms step runs work that the model put on the
        // scheduler, so a test can read the outcome straight after publish().
        repository->collectionEvents.onNext(rx::Event<Collection>::next(collection));
        scheduler->advanceBy(1ms);
    }
    std::shared_ptr<Model> model = std::make_shared<Model>(QStringLiteral("c"), services());
    rx::DisposeBag bag;
};

// Keeps the order of the items, so comparing the result with a list checks both membership and
// order.
std::vector<QString> ids(const Model::SectionViewModel& section)
{
    std::vector<QString> result;
    for (const auto& item : section.items())
        result.push_back(item->image().id());
    return result;
}

} // namespace

TEST(LibraryCollectionSections, LikedImagesFirstBothSectionsAlwaysOrderKept)
{
    Favourite favourite;
    struct Case {
        std::vector<std::optional<bool>> liked;
        std::vector<QString> inLibrary;
        std::vector<QString> outside;
    };
    // An absent like counts as not liked. In the last case i1 and i3 are true and go to the first
    // section, while i0 (absent) and i2 (false) go to the second, each pair in its old order. An
    // empty collection still gives two sections.
    const std::vector<Case> cases = {
        {{}, {}, {}},
        {{false, std::nullopt, false}, {}, {"i0", "i1", "i2"}},
        {{true, true}, {"i0", "i1"}, {}},
        {{std::nullopt, true, false, true}, {"i1", "i3"}, {"i0", "i2"}},
    };
    for (const auto& c : cases) {
        const auto sections = favourite.model->createSections(makeCollection("c", c.liked), State::editing);
        ASSERT_EQ(sections.size(), 2u);
        EXPECT_EQ(sections[0]->state(), Model::SectionState::inLibrary);
        EXPECT_EQ(sections[0]->componentModel().title(), "In Library");
        EXPECT_EQ(sections[1]->componentModel().title(), "More wallpapers in this collection");
        EXPECT_EQ(ids(*sections[0]), c.inLibrary);
        EXPECT_EQ(ids(*sections[1]), c.outside);
        for (const auto& section : sections)
            for (const auto& item : section->items())
                EXPECT_TRUE(item->editing());
    }
}

TEST(LibraryCollectionSections, AClickOpensTheImageOfItsCollection)
{
    Favourite favourite;
    Recorder<Route> routes(favourite.router->nextRequests(), favourite.bag);
    const auto sections = favourite.model->createSections(makeCollection("c", {false, true}), State::normal);
    // With likes {false, true}, i0 is the one image outside the library, so it is the first item
    // of the second section.
    sections[1]->items()[0]->selected().onNext({});
    EXPECT_EQ(routes.values, std::vector<Route>{Route::image("i0", "c")});
    EXPECT_FALSE(sections[1]->items()[0]->editing());
}

TEST(LibraryCollectionViewModel, EachEditIsHandedOnAloneAndReportedOnce)
{
    Favourite favourite;
    Recorder<Model::Sections> sections(favourite.model->sections(), favourite.bag);
    favourite.publish(makeCollection("c", {true, true}));
    favourite.model->libraryStatePipe().in.onNext(State::editing);
    // Both images are liked, so both sit in section 0: a is i0 and b is i1.
    const auto a = sections.values.back()[0]->items()[0];
    const auto b = sections.values.back()[0]->items()[1];
    a->removeAction();
    a->addAction();
    b->removeAction();
    // The re-liked image stays liked: the last hand-on names only the second removal.
    const std::vector<std::pair<QString, Sets>> expected = {
        {"c", Sets({}, {"i0"})}, {"c", Sets({"i0"}, {})}, {"c", Sets({}, {"i1"})}};
    // The first set of a Sets holds the ids to like, the second those to unlike. Comparing the
    // whole list also shows that no edit is sent twice.
    EXPECT_EQ(favourite.repository->imageLikeSets, expected);
    EXPECT_EQ(favourite.likes(), (std::vector<std::tuple<QString, std::optional<QString>, bool>>{
                                     {"c", QString("i0"), false}, {"c", QString("i0"), true}, {"c", QString("i1"), false}}));

    // Offline an edit is dropped entirely: neither a like set nor a tracker event is added to the
    // three.
    favourite.reachability->setReachable(false);
    b->addAction();
    EXPECT_EQ(favourite.repository->imageLikeSets.size(), 3u);
    EXPECT_EQ(favourite.likes().size(), 3u);
}

TEST(LibraryCollectionViewModel, RollButtonActsOnLikedImagesByTheStateItShows)
{
    struct Case {
        Existence status;
        bool append;
    };
    // Only the null status appends. For half and full the check below demands merely that the
    // command is some other one.
    for (const auto& c : {Case{Existence::null, true}, Case{Existence::half, false}, Case{Existence::full, false}}) {
        Favourite favourite;
        // The status has to arrive before the click, because the click chooses its command by it.
        favourite.queue->statusSubject.onNext(c.status);
        favourite.model->selected().onNext({});
        ASSERT_EQ(favourite.queue->requests.size(), 1u);
        const auto& request = favourite.queue->requests[0];
        EXPECT_EQ(request.command == test::FakeQueueService::Command::append, c.append);
        EXPECT_EQ(request.clnId, "c");
        EXPECT_EQ(request.liked, true);
        EXPECT_EQ(request.meta, (QVariantMap{{"source", "Favorites"}}));
        EXPECT_EQ(favourite.preferences->numberOfAddedCollections(), c.append ? 1 : 0);
        EXPECT_EQ(favourite.rater->prompts, c.append ? 1 : 0);
        // The status was asked for once, and for liked images only, the same restriction that the
        // request carries.
        EXPECT_EQ(favourite.queue->statusLiked, std::vector<std::optional<bool>>{true});
    }
}

TEST(LibraryCollectionViewModel, FavouriteClicksWithinTheThrottleActOnce)
{
    // The second click is swallowed after 200 ms and counted after 400 ms, so the throttle
    // interval lies between the two.
    for (const auto& [gap, count] : {std::pair{200ms, 1u}, std::pair{400ms, 2u}}) {
        Favourite favourite;
        Recorder<bool> favoriting(favourite.model->favoriting().asObservable(), favourite.bag);
        favourite.scheduler->advanceBy(1ms);
        favourite.model->favorited().onNext({});
        // Reports the first like as done, which is why the second accepted click asks for false
        // instead of true.
        favourite.repository->collectionLiked.onNext(true);
        favourite.scheduler->advanceBy(gap);
        favourite.model->favorited().onNext({});
        const auto& likes = favourite.repository->likeRequests;
        ASSERT_EQ(likes.size(), count);
        EXPECT_EQ(likes[0].clnId, "c");
        // No image id means that the request is about the collection as a whole.
        EXPECT_EQ(likes[0].imgId, std::nullopt);
        EXPECT_TRUE(likes[0].value);
        if (count == 2) {
            EXPECT_FALSE(likes[1].value);
        }
        EXPECT_EQ(favourite.likes().size(), count);
    }
}

TEST(LibraryCollectionViewModel, AvailabilityPlaceholderSharingAndBackImage)
{
    Favourite favourite;
    Recorder<bool> available(favourite.model->isAddToRollAvailable(), favourite.bag);
    Recorder<bool> hidden(favourite.model->isPlaceholderHidden(), favourite.bag);
    Recorder<std::shared_ptr<SharingSource>> sharing(favourite.model->sharingSource().asObservable(), favourite.bag);
    favourite.publish(makeCollection("c", {false}));
    favourite.publish(makeCollection("c", {true}, QStringLiteral("slug")));
    // One unliked image gives nothing to add to the roll; one liked image makes it available. The
    // sharing source below depends on the slug instead: null without one, present with one.
    EXPECT_EQ(available.values, (std::vector<bool>{false, true}));
    ASSERT_EQ(sharing.values.size(), 2u);
    EXPECT_EQ(sharing.values[0], nullptr);
    ASSERT_NE(sharing.values[1], nullptr);
    EXPECT_EQ(sharing.values[1]->source(), TrackerService::Source::libraryScreen);

    favourite.reachability->setReachable(false);
    favourite.publish(makeCollection("c", {}));
    favourite.reachability->setReachable(true);
    favourite.scheduler->advanceBy(1ms);
    // The two collections published online give a single true, the empty one offline gives false,
    // and the return of the network gives true again.
    EXPECT_EQ(hidden.values, (std::vector<bool>{true, false, true}));

    // A null icon is set first, so the check can pass only if displayed() puts an image there.
    favourite.appearance->backImage().accept(QIcon());
    favourite.model->displayed().onNext({});
    EXPECT_FALSE(favourite.appearance->backImage().value().isNull());
}
