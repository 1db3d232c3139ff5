/*
 * Runs the library's view model on fakes and a virtual clock, and checks what it shows and what it
 * asks of others. The tests set network, token and mode, publish collections through the fake
 * repository, and compare what the recorders collected. Items carry the mode they were made in, so
 * opening and removing are tested through the items themselves.
 */
#include "LibraryFixture.h"
#include "screens/library/LibraryViewModel.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::makeCollection;
using test::Recorder;
using State = LibraryViewModel::LibraryState;

namespace {

struct Library : test::LibraryFixture {
    // Hands the list over as a next event, then moves the clock 1 ms so that work scheduled by it
    // has run before the test looks.
    void publish(std::vector<Collection> collections)
    {
        repository->favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next(std::move(collections)));
        scheduler->advanceBy(1ms);
    }
    std::shared_ptr<LibraryViewModel> model = std::make_shared<LibraryViewModel>(services());
    // Declared after the model, so it goes first and ends the subscriptions while the model still
    // exists.
    rx::DisposeBag bag;
};

} // namespace

TEST(LibraryViewModel, IntroAndPlaceholderFollowNetworkTokenListAndMode)
{
    struct Case {
        bool reachable;
        bool token;
        bool empty;
        State mode;
        bool intro;
        bool placeholderHidden;
    };
    // The intro shows without a token, or online with an empty list in normal mode. The
    // placeholder shows in one row alone: offline, with a token and nothing listed.
    const std::vector<Case> cases = {
        {false, false, true, State::normal, true, true},
        {false, true, true, State::normal, false, false},
        {false, true, false, State::normal, false, true},
        {true, false, false, State::normal, true, true},
        {true, true, true, State::normal, true, true},
        {true, true, true, State::editing, false, true},
        {true, true, false, State::normal, false, true},
    };
    for (const auto& c : cases) {
        Library library;
        library.reachability->setReachable(c.reachable);
        if (c.token)
            library.preferences->setToken(QStringLiteral("t"));
        Recorder<bool> intro(library.model->showIntroScreen(), library.bag);
        Recorder<bool> placeholder(library.model->isPlaceholderHidden(), library.bag);
        library.model->libraryStatePipe().in.onNext(c.mode);
        library.publish(c.empty ? std::vector<Collection>{} : std::vector<Collection>{makeCollection("c")});
        const auto text = testing::Message() << c.reachable << c.token << c.empty << int(c.mode);
        ASSERT_FALSE(intro.values.empty()) << text;
        EXPECT_EQ(intro.values.back(), c.intro) << text;
        // Compares the whole record, so a second placeholder value fails even if it is equal; for
        // the intro only the last value counts.
        EXPECT_EQ(placeholder.values, std::vector<bool>{c.placeholderHidden}) << text;
    }
}

TEST(LibraryViewModel, AppearingAndTheNetworkComingBackRefresh)
{
    Library library;
    Recorder<LibraryViewModel::Items> items(library.model->items(), library.bag);
    library.model->displayed().onNext({});
    library.reachability->setReachable(false);
    library.reachability->setReachable(true);
    // One for appearing and one for the return of the network; losing it must add none.
    EXPECT_EQ(library.repository->forces, 2);
}

TEST(LibraryViewModel, ItemsFollowTheModeAndOpenTheirCollectionInNormalMode)
{
    Library library;
    Recorder<LibraryViewModel::Items> items(library.model->items(), library.bag);
    library.publish({makeCollection("a"), makeCollection("b")});
    library.model->libraryStatePipe().in.onNext(State::editing);
    ASSERT_EQ(items.values.size(), 2u);
    // The mode change sends a second list and leaves the items of the first as they were.
    EXPECT_FALSE(items.values[0][1]->editing());
    EXPECT_TRUE(items.values[1][1]->editing());
    EXPECT_EQ(items.values[1][1]->componentModel().title(), "Title b");

    Recorder<Route> routes(library.router->nextRequests(), library.bag);
    items.values[0][1]->selected().onNext({});
    EXPECT_EQ(routes.values, std::vector<Route>{Route::favoritesCollection("b")});
}

TEST(LibraryViewModel, OneRemovalAfterEditDoneEditIsAppliedAndReportedOnce)
{
    Library library;
    Recorder<LibraryViewModel::Items> items(library.model->items(), library.bag);
    library.publish({makeCollection("a")});
    const auto mode = library.model->libraryStatePipe().in;
    mode.onNext(State::editing);
    mode.onNext(State::normal);
    // Editing is entered twice, so a removal handler left over from the first time would apply and
    // report the removal twice.
    mode.onNext(State::editing);
    items.values.back()[0]->removeAction();
    using Sets = RepositoryProtocol::LikeSets;
    EXPECT_EQ(library.repository->collectionLikeSets, std::vector<Sets>{Sets({}, {"a"})});
    EXPECT_EQ(library.likes(), (std::vector<std::tuple<QString, std::optional<QString>, bool>>{{"a", std::nullopt, false}}));

    // Offline the repository would drop it: nothing is applied or reported.
    library.reachability->setReachable(false);
    items.values.back()[0]->removeAction();
    EXPECT_EQ(library.repository->collectionLikeSets.size(), 1u);
    EXPECT_EQ(library.likes().size(), 1u);
}

TEST(LibraryViewModel, RemovalsBeforeTheFirstEditingAreIgnored)
{
    Library library;
    Recorder<LibraryViewModel::Items> items(library.model->items(), library.bag);
    library.publish({makeCollection("a")});
    // Editing was never entered, so the call must reach neither repository nor tracker.
    items.values.back()[0]->removeAction();
    EXPECT_TRUE(library.repository->collectionLikeSets.empty());
}
