/*
 * Drives the router with routes and back requests and compares the screens, transitions and stream
 * values that come out. `makeRouter` joins a controller factory on the shared fake container to a
 * fresh strategy factory, `Recorder` stores what a stream emits, and `walk` runs a table of steps
 * against one router. Steps enter in two ways: direct `next` and `back` calls, which return their
 * result, and the `moveNext` and `moveBack` inputs, which need a subscriber on `output` first.
 * Subscription order matters too, because `lastRoute` hands its current value just to the
 * subscriber that connects it. Later cases test the strategy and controller factories on their
 * own.
 */
#include "Service/Service.h"
#include "support/FakeContainer.h"
#include "navigation/ControllerFactory.h"
#include "navigation/Router.h"
#include "navigation/StrategyFactory.h"
#include "navigation/Strategies/InitialStrategy.h"
#include "navigation/Strategies/SearchStrategy.h"
#include "navigation/Strategies/StackStrategy.h"
#include "screens/explore/CollectionViewController.h"
#include "screens/explore/CollectionViewModel.h"
#include "screens/explore/ExploreViewController.h"
#include "screens/library/SearchViewController.h"
#include "screens/library/SearchViewModel.h"
#include "screens/preview/ImagePreviewViewController.h"
#include "screens/preview/ImagePreviewViewModel.h"
#include "account/WebViewController.h"
#include "rx/Rx.h"

#include <gtest/gtest.h>
#include <optional>

using namespace velora;

namespace {

// Counts the screens built.
class CountingFactory final : public ControllerFactoryProtocol {
public:
    std::shared_ptr<kit::ViewController> create(const Route& route) const override
    {
        ++built;
        return factory.create(route);
    }
    // Mutable because `create` is const in the protocol yet has to count. Tests compare it with a
    // value read earlier, so screens built during setup don't matter.
    mutable int built = 0;
    ControllerFactory factory{nullptr, &test::sharedFakeContainer()};
};

// The default argument is evaluated anew on each call, so routers made without an explicit factory
// share no controller factory, just the fake container behind it. A test that needs the build
// count passes its own `CountingFactory` and keeps a pointer to it.
std::shared_ptr<Router> makeRouter(std::shared_ptr<ControllerFactoryProtocol> factory = std::make_shared<ControllerFactory>(nullptr, &test::sharedFakeContainer()))
{
    return std::make_shared<Router>(std::move(factory), std::make_shared<StrategyFactory>());
}

// Keeps the values of a stream in order of arrival, starting with whatever the stream emits during
// the subscribe call itself. The subscription holds `this`, so a recorder must stay where it was
// constructed, and no value may arrive once it is destroyed while the bag still lives.
template<class T>
struct Recorder {
    Recorder(const rx::Observable<T>& stream, rx::DisposeBag& bag)
    {
        stream.subscribe([this](const T& value) { values.push_back(value); }).disposed(bag);
    }
    std::vector<T> values;
};

// Reads the query by subscribing for one value. This relies on the stream emitting its current
// value during `subscribe`: then `take(1)` has ended the subscription before the captured local
// goes out of scope. If nothing is emitted at once, the result is an empty string.
QString latestQuery(const SearchViewController& screen)
{
    QString query;
    screen.viewModel()->searchQueryValue().take(1).subscribe([&](const QString& value) { query = value; });
    return query;
}

// Works like `latestQuery`, on the image id of the preview's view model.
QString latestImage(const ImagePreviewViewController& screen)
{
    QString id;
    screen.viewModel()->imgIdValue().take(1).subscribe([&](const QString& value) { id = value; });
    return id;
}

} // namespace

TEST(Router, StartsOnExploreAndGivesTheCurrentValuesOnlyToTheConnectingSubscriber)
{
    auto router = makeRouter();
    const auto controllers = router->controllers();
    ASSERT_EQ(controllers.size(), 1u);
    EXPECT_NE(dynamic_cast<ExploreViewController*>(controllers[0].get()), nullptr);

    rx::DisposeBag bag;
    // The order of these two lines is the point of the test: `first` connects the shared stream
    // and receives the explore route, while `late` joins the running connection and starts empty.
    // `returnable` has a connection of its own, so its first subscriber still gets the current
    // `false`.
    Recorder<Route> first(router->lastRoute(), bag);
    Recorder<Route> late(router->lastRoute(), bag);
    Recorder<bool> returnable(router->returnable(), bag);
    EXPECT_EQ(first.values, std::vector{Route::explore()});
    EXPECT_TRUE(late.values.empty()) << "a subscriber joining a connected stream waits for the next step";
    EXPECT_EQ(returnable.values, std::vector{false});

    router->next(Route::collection("c"));
    EXPECT_EQ(late.values, std::vector{Route::collection("c")});
    EXPECT_EQ(returnable.values, (std::vector{false, true}));
}

TEST(Router, CarriesOutRequestsOnlyWhileOutputHasASubscriberAndOnceForAll)
{
    auto factory = std::make_shared<CountingFactory>();
    auto router = makeRouter(factory);
    // Sent before anyone listens to `output`. The request is not kept for later either: after the
    // recorders subscribe, the next request yields one result, not two.
    router->moveNext().onNext(Route::collection("c"));
    EXPECT_EQ(router->controllers().size(), 1u) << "a request without an output subscriber is dropped";

    rx::DisposeBag bag;
    Recorder<NavigationOutput> one(router->output(), bag);
    Recorder<NavigationOutput> two(router->output(), bag);
    // Read after both subscriptions, so the difference below counts just the screens built by the
    // one request. A step run once per subscriber would build two.
    const int before = factory->built;
    router->moveNext().onNext(Route::collection("c"));
    EXPECT_EQ(factory->built, before + 1) << "the step runs once however many subscribers";
    ASSERT_EQ(one.values.size(), 1u);
    ASSERT_EQ(two.values.size(), 1u);
    EXPECT_EQ(one.values[0].second, Transition::push);
    EXPECT_EQ(one.values[0].first, two.values[0].first);

    // The back input carries no route, so an empty value is enough. The collection is popped and
    // the explore root remains, hence one screen.
    router->moveBack().onNext({});
    ASSERT_EQ(one.values.size(), 2u);
    EXPECT_EQ(one.values[1].second, Transition::pop);
    EXPECT_EQ(one.values[1].first.size(), 1u);
}

TEST(Router, StateStreamsHearOfAStepBeforeOutput)
{
    auto router = makeRouter();
    rx::DisposeBag bag;
    std::vector<QString> order;
    // `skip(1)` drops the current value that each state stream gives its first subscriber, leaving
    // the step's own emission in `order`. `output` needs no skip, since it emits nothing on
    // subscription.
    router->lastRoute().skip(1).subscribe([&](const Route&) { order.push_back("lastRoute"); }).disposed(bag);
    router->lastStackRoute().skip(1).subscribe([&](const Route&) { order.push_back("lastStackRoute"); }).disposed(bag);
    router->returnable().skip(1).subscribe([&](bool) { order.push_back("returnable"); }).disposed(bag);
    router->output().subscribe([&](const NavigationOutput&) { order.push_back("output"); }).disposed(bag);
    router->moveNext().onNext(Route::categories());
    EXPECT_EQ(order, (std::vector<QString>{"lastRoute", "lastStackRoute", "returnable", "output"}));
}

// With nothing below the root, `back` returns the same controllers and `Transition::none`. The
// state streams still emit, without filtering equal values, so a subscriber sees explore twice and
// `false` twice.
TEST(Router, BackOnARootKeepsTheStateAndPublishesItAgain)
{
    auto router = makeRouter();
    rx::DisposeBag bag;
    Recorder<Route> routes(router->lastRoute(), bag);
    Recorder<bool> returnable(router->returnable(), bag);
    const auto before = router->controllers();
    const auto [controllers, transition] = router->back();
    EXPECT_EQ(transition, Transition::none);
    EXPECT_EQ(controllers, before);
    EXPECT_EQ(routes.values, (std::vector{Route::explore(), Route::explore()}));
    EXPECT_EQ(returnable.values, (std::vector{false, false}));
}

TEST(Router, ExistsAnswersAtOnceAndAfterEveryStep)
{
    auto router = makeRouter();
    rx::DisposeBag bag;
    // The query plays no part in route equality, so asking for an empty search also finds the one
    // opened with "cats", and asking for "other" gives the same answers.
    Recorder<bool> search(router->exists(Route::search("", false)), bag);
    Recorder<bool> again(router->exists(Route::search("other", false)), bag);
    router->next(Route::search("cats", false));
    // A search with an empty query closes the search screen, which turns the answer from true back
    // to false.
    router->next(Route::search("", false));
    EXPECT_EQ(search.values, (std::vector{false, true, false}));
    EXPECT_EQ(again.values, search.values) << "not shared: each subscriber gets the current answer";
}

TEST(Router, AMovedPreviewKeepsTheRouteItWasOpenedWith)
{
    auto router = makeRouter();
    rx::DisposeBag bag;
    Recorder<Route> last(router->lastRoute(), bag);
    Recorder<Route> stack(router->lastStackRoute(), bag);
    // Both images belong to collection "x", so the second route updates the open preview instead
    // of stacking another. `lastRoute` follows the request to "b", while the stack entry keeps
    // "a", the route the preview was opened with.
    router->next(Route::image("a", "x"));
    router->next(Route::image("b", "x"));
    EXPECT_EQ(last.values.back(), Route::image("b", "x"));
    EXPECT_EQ(stack.values.back(), Route::image("a", "x"));
}

TEST(Router, ARequestMadeDuringAStepWaitsUntilThatStepWasEmitted)
{
    auto router = makeRouter();
    // Puts a collection above the root before anyone subscribes. The back step then has something
    // to pop, and `lastRoute` starts on the collection, so the nested request below fires during
    // the step and not at subscription.
    router->next(Route::collection("c"));
    rx::DisposeBag bag;
    std::vector<NavigationOutput> outputs;
    router->output()
        .subscribe([&](const NavigationOutput& output) {
            outputs.push_back(output);
            // If the nested request ran in the middle of the back step, the router would already
            // hold the roll screens when the pop result came out, and this comparison would fail.
            EXPECT_EQ(output.first, router->controllers()) << "each result carries the current screens";
        })
        .disposed(bag);
    // Limits the test to one nested request, should explore be published again.
    bool asked = false;
    router->lastRoute()
        .subscribe([&](const Route& route) {
            if (route == Route::explore() && !asked) {
                asked = true;
                router->moveNext().onNext(Route::roll());
            }
        })
        .disposed(bag);
    // The pop makes explore the last route, and that emission triggers the request for roll. The
    // outputs must therefore read pop, then replace.
    router->moveBack().onNext({});
    ASSERT_EQ(outputs.size(), 2u);
    EXPECT_EQ(outputs[0].second, Transition::pop);
    EXPECT_EQ(outputs[1].second, Transition::replace);
}

namespace {

// One row of a session table: the request to make and what must hold right after it.
struct Step {
    std::optional<Route> next;  // none: a back step
    Transition transition;
    // Counts the screens in the step's result, with any modal page lying over the stack included.
    std::size_t screens;
    // Expected `lastRoute`, the route asked for or uncovered most recently.
    Route recent;
    bool returnable;
    // Expected `lastStackRoute`. It differs from `recent` when a step updates or closes a screen:
    // moving a preview from image A to B gives B as recent and A as top.
    Route top;
};

// Takes the steps through the router in turn, checking each answer and what the router's streams
// then say; `seen` gets each step's screens.
void walk(Router& router, const std::vector<Step>& steps,
          const std::function<void(std::size_t, const std::vector<std::shared_ptr<kit::ViewController>>&)>& seen = {})
{
    rx::DisposeBag bag;
    Recorder<Route> recent(router.lastRoute(), bag);
    Recorder<Route> top(router.lastStackRoute(), bag);
    Recorder<bool> returnable(router.returnable(), bag);
    for (std::size_t index = 0; index < steps.size(); ++index) {
        const Step& step = steps[index];
        const auto result = step.next ? router.next(*step.next) : router.back();
        // Adds the step's index to the failures below, since the assertions sit on the same lines
        // for each row. The trace ends with the loop iteration.
        SCOPED_TRACE(testing::Message() << "step " << index);
        EXPECT_EQ(result.second, step.transition);
        EXPECT_EQ(result.first.size(), step.screens);
        // `back()` needs a recorded value. There is one even after a back step on a root, because
        // the router publishes its state again there.
        EXPECT_EQ(recent.values.back(), step.recent) << recent.values.back().name().toStdString();
        EXPECT_EQ(top.values.back(), step.top) << top.values.back().name().toStdString();
        EXPECT_EQ(returnable.values.back(), step.returnable);
        // An empty function tests as false, so callers that need no look at the screens can leave
        // it out.
        if (seen)
            seen(index, result.first);
    }
}

} // namespace

TEST(RouterStrategies, TheTabsCollectionsPreviewsSearchesAndModalsOfOneSession)
{
    // The account page made on the way takes the container's services.
    Service::shared();
    auto factory = std::make_shared<CountingFactory>();
    auto router = makeRouter(factory);
    const auto explore = Route::explore();
    const auto cX = Route::collection("X");
    // The rows depend on each other, as each starts from the state the previous one left. Tabs
    // keep their stacks: leaving explore with collection X and a preview open and returning from
    // roll gives three screens again. Choosing explore while already on it pops to its root.
    // Opening a preview, and going back from it, is a replace, not a push or pop. A collection
    // already on top is not pushed twice, but Y over X is.
    const std::vector<Step> steps{
        {cX, Transition::push, 2, cX, true, cX},
        {cX, Transition::none, 2, cX, true, cX},
        {Route::collection("Y"), Transition::push, 3, Route::collection("Y"), true, Route::collection("Y")},
        {std::nullopt, Transition::pop, 2, cX, true, cX},
        {Route::image("A", "X"), Transition::replace, 3, Route::image("A", "X"), true, Route::image("A", "X")},
        {Route::image("B", "X"), Transition::none, 3, Route::image("B", "X"), true, Route::image("A", "X")},
        {Route::roll(), Transition::replace, 1, Route::roll(), false, Route::roll()},
        {explore, Transition::replace, 3, explore, true, Route::image("A", "X")},
        {std::nullopt, Transition::replace, 2, cX, true, cX},
        {explore, Transition::pop, 1, explore, false, explore},
        {Route::search("one", false), Transition::none, 2, Route::search("one", false), true, Route::search("", false)},
        {Route::search("two", false), Transition::none, 2, Route::search("two", false), true, Route::search("", false)},
        {cX, Transition::push, 3, cX, true, cX},
        {Route::search("three", false), Transition::none, 2, Route::search("three", false), true, Route::search("", false)},
        {Route::roll(), Transition::replace, 1, Route::roll(), false, Route::roll()},
        {explore, Transition::replace, 1, explore, false, explore},
        {Route::search("four", false), Transition::none, 2, Route::search("four", false), true, Route::search("", false)},
        {Route::search("", false), Transition::none, 1, Route::search("", false), false, explore},
        {Route::auth(AuthRoute::signIn), Transition::modal, 2, Route::auth(AuthRoute::signIn), false, Route::auth(AuthRoute::signIn)},
        {Route::categories(), Transition::push, 2, Route::categories(), true, Route::categories()},
        {Route::tutorial(), Transition::modal, 3, Route::tutorial(), false, Route::tutorial()},
        {std::nullopt, Transition::none, 2, Route::categories(), true, Route::categories()},
        {std::nullopt, Transition::pop, 1, explore, false, explore},
        {std::nullopt, Transition::none, 1, explore, false, explore},
    };
    // In the search rows, a new query reuses the screen, and a search asked for above a collection
    // drops that collection, going from three screens to two. A search left on top is gone after a
    // visit to roll, so explore returns with one screen. An empty query closes the search: the
    // recent route is the search, the top is explore. Pushing categories over the account page
    // removes that page first, so the count stays at two.
    walk(*router, steps);
}

// The keep-running question lies over a page that covers the content, the first launch's welcome
// page or an account page, as over any other, and a back step hands that page back as it was; any
// other step takes both away.
TEST(RouterStrategies, TheQuestionLiesOverACoveringPageAndHandsItBack)
{
    // Needed here as well, because the profile steps build an account page.
    Service::shared();
    auto router = makeRouter();
    const auto tutorial = Route::tutorial();
    const auto question = Route::askToKeepMenuApp();
    const auto profile = Route::auth(AuthRoute::profile);
    // Asking the question while it is already shown leaves three screens, not four, and one back
    // step still uncovers the tutorial. `returnable` is false over the tutorial and the profile
    // page but stays true over categories, so the question takes that value from what lies beneath
    // it. Going to categories from tutorial plus question removes both and pushes one page, giving
    // two screens.
    const std::vector<Step> steps{
        {tutorial, Transition::modal, 2, tutorial, false, tutorial},
        {question, Transition::modal, 3, question, false, question},
        {std::nullopt, Transition::none, 2, tutorial, false, tutorial},
        {question, Transition::modal, 3, question, false, question},
        {question, Transition::modal, 3, question, false, question},
        {std::nullopt, Transition::none, 2, tutorial, false, tutorial},
        {question, Transition::modal, 3, question, false, question},
        {Route::categories(), Transition::push, 2, Route::categories(), true, Route::categories()},
        {question, Transition::modal, 3, question, true, question},
        {std::nullopt, Transition::none, 2, Route::categories(), true, Route::categories()},
        {profile, Transition::modal, 3, profile, false, profile},
        {question, Transition::modal, 4, question, false, question},
        {std::nullopt, Transition::none, 3, profile, false, profile},
        {std::nullopt, Transition::none, 2, Route::categories(), true, Route::categories()},
    };
    // Owning the page keeps its address from being reused, so equal pointers later mean the same
    // object.
    std::shared_ptr<kit::ViewController> welcome;
    walk(*router, steps, [&](std::size_t index, const auto& screens) {
        if (index == 0)
            welcome = screens.back();
        // Index 2 is the first back step, the one that removes the question from the tutorial.
        if (index == 2) {
            EXPECT_EQ(screens.back(), welcome) << "the same page, not one made anew";
        }
    });
}

TEST(RouterStrategies, UpdatedScreensTakeTheNewPayloadAndNoSecondScreenIsBuilt)
{
    auto factory = std::make_shared<CountingFactory>();
    auto router = makeRouter(factory);
    router->next(Route::image("A", "X"));
    const auto preview = router->controllers().back();
    const int built = factory->built;
    // Same collection, different image: the open preview takes the new id, so neither the build
    // count nor the controller pointer may change.
    const auto [controllers, transition] = router->next(Route::image("B", "X"));
    EXPECT_EQ(factory->built, built);
    EXPECT_EQ(controllers.back(), preview);
    // The cast to a reference throws if the screen has another type, which fails the test instead
    // of reading a wrong object.
    EXPECT_EQ(latestImage(dynamic_cast<ImagePreviewViewController&>(*preview)), "B");

    router->next(Route::search("cats", false));
    const auto search = router->controllers().back();
    router->next(Route::collection("c"));
    // The collection lies above the search at this point. The request goes back to the existing
    // search screen and gives it the new query, "dogs" in place of "cats".
    router->next(Route::search("dogs", true));
    EXPECT_EQ(router->controllers().back(), search);
    EXPECT_EQ(latestQuery(dynamic_cast<SearchViewController&>(*search)), "dogs");
}

TEST(RouterStrategies, ChoosingATabFromACollectionOpenedFromSearchKeepsTheSearch)
{
    auto router = makeRouter();
    router->next(Route::search("q", false));
    router->next(Route::collection("c"));
    router->next(Route::roll());
    router->next(Route::explore());
    // Explore, search and collection are all still there. The collection above the search makes
    // the difference: in the session table, a search that was itself on top is dropped when the
    // tab changes.
    EXPECT_EQ(router->controllers().size(), 3u);
}

TEST(StrategyFactory, HandsOutOneInstancePerKindAndNeverABareStackStrategy)
{
    StrategyFactory factory;
    // Comparing addresses shows that `create` returns a reference to one stored strategy for both
    // tab routes. Search and category share another, as do the account pages and the keep-running
    // question.
    EXPECT_EQ(&factory.create(Route::explore()), &factory.create(Route::favorites()));
    EXPECT_EQ(&factory.create(Route::category("k")), &factory.create(Route::search("q", false)));
    EXPECT_EQ(&factory.create(Route::auth(AuthRoute::signIn)), &factory.create(Route::askToKeepMenuApp()));
    for (const auto& route : {Route::section("s"), Route::categories(), Route::profile(), Route::favoritesCollection("f")})
        EXPECT_NE(dynamic_cast<SearchStrategy*>(&factory.create(route)), nullptr) << route.name().toStdString();
    // Collections and previews are separate kinds, even when both name collection "c".
    EXPECT_NE(&factory.create(Route::collection("c")), &factory.create(Route::image("i", "c")));
}

TEST(ControllerFactory, BuildsANewScreenWithItsPayloadOnEveryCall)
{
    ControllerFactory factory(nullptr, &test::sharedFakeContainer());
    const auto first = factory.create(Route::collection("c"));
    const auto second = factory.create(Route::collection("c"));
    EXPECT_NE(first, second);
    // Distinct controllers are not enough: a shared view model would let one screen's payload
    // change the other's.
    EXPECT_NE(dynamic_cast<CollectionViewController&>(*first).viewModel(),
              dynamic_cast<CollectionViewController&>(*second).viewModel());
    EXPECT_EQ(dynamic_cast<CollectionViewController&>(*first).viewModel()->clnId(), "c");

    const auto preview = factory.create(Route::image("i", "cln"));
    const auto& model = dynamic_cast<ImagePreviewViewController&>(*preview).viewModel();
    EXPECT_EQ(model->mode(), ImagePreviewViewModel::Mode::small);
    EXPECT_EQ(model->clnId(), "cln");
    EXPECT_EQ(latestImage(dynamic_cast<ImagePreviewViewController&>(*preview)), "i");

    // The flag must not affect the query a new screen starts with, so both values are tried.
    for (bool add : {false, true}) {
        const auto search = factory.create(Route::search("query", add));
        EXPECT_EQ(latestQuery(dynamic_cast<SearchViewController&>(*search)), "query");
    }
    // The temporary pointer lives until the end of this statement, long enough for the cast and
    // the null comparison.
    EXPECT_NE(dynamic_cast<WebViewController*>(factory.create(Route::profile()).get()), nullptr);
}

// Each `EXPECT_DEATH` runs its statement in a child process and matches the text against what that
// process writes to stderr, so the objects in this process stay usable for the next check.
TEST(RouterDeathTest, UnreachableStatesStop)
{
    ControllerFactory factory;
    EXPECT_DEATH(factory.create(Route::initial()), "undefined");
    auto router = makeRouter();
    InitialStrategy initial;
    // A default state holds no stacks. It serves just to fill the context for the two calls.
    State state;
    EXPECT_DEATH(initial.back(RouterContext{*router, state}), "undefined");
    EXPECT_DEATH(initial.leave(Route::explore(), RouterContext{*router, state}), "undefined");
}
