/*
 * Checks which analytics events a router decorator sends as routes change. Most cases publish
 * routes into a fake router, let virtual time pass between them and compare what a fake tracker
 * recorded with the expected events. The last test puts the decorator over a real router instead
 * and checks that calls and streams reach it and come back unaltered. Virtual time makes the
 * viewing times exact, so the scheduler scope has to exist before the decorator is built.
 */
#include "support/FakeContainer.h"
#include "navigation/AnalyticsRouterDecorator.h"
#include "navigation/ControllerFactory.h"
#include "navigation/Router.h"
#include "navigation/StrategyFactory.h"

#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Source = TrackerService::Source;
using Item = TrackerService::Item;

namespace {

// One event as text, so a table of expectations stays readable.
std::string describe(const TrackerService::Event& event)
{
    if (const auto* top = std::get_if<TrackerService::TopMenuItemSelected>(&event))
        return "top " + TrackerService::Item(top->item).rawValue().toStdString();
    // A missing category prints as "-", and the viewing time is cut to whole seconds, so 2.5 would
    // read as 2. Fractions have to be compared on the event itself.
    if (const auto* opened = std::get_if<TrackerService::CollectionOpened>(&event))
        return "opened " + opened->source.rawValue().toStdString() + " " + opened->collection.toStdString() + " "
               + opened->category.value_or("-").toStdString() + " " + std::to_string(int(opened->viewedFor));
    // An event of another kind still takes a place in the list, so an unexpected one fails the
    // comparison.
    return "other";
}

struct Decorated {
    explicit Decorated(Route current = Route::explore()) : router(std::make_shared<test::FakeRouter>(current)) {}

    // Each route is published one more second after the last.
    std::vector<std::string> walk(const std::vector<Route>& routes)
    {
        for (const auto& route : routes) {
            scheduler->advanceBy(1s);
            router->publish(route);
        }
        std::vector<std::string> events;
        for (const auto& event : tracker->events())
            events.push_back(describe(event));
        return events;
    }

    // Member order matters: the scheduler and its scope are built before the decorator and
    // destroyed after it.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeRouter> router;
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    AnalyticsRouterDecorator decorator{router, tracker};
};

} // namespace

TEST(AnalyticsRouterDecorator, ReportsTopLevelScreensAndTheTimeSpentOnCollections)
{
    struct Case {
        const char* name;
        std::vector<Route> routes;
        std::vector<std::string> events;
    };
    const auto c = Route::collection("C");
    // In "preview in between", C shows at 1 s, the image at 2 s, C again at 3 s and Explore at 4
    // s. The expected 1 is neither the 3 s since C first opened nor the 2 s spent on it in total,
    // and the source is still Explore.
    const std::vector<Case> cases{
        {"nothing at construction", {}, {}},
        {"back to explore", {c, Route::explore()}, {"top Explore", "opened Explore C - 1"}},
        {"roll again", {Route::roll(), c, Route::roll()}, {"top Roll", "opened Roll C - 1"}},
        {"category", {Route::category("K"), c, Route::category("K")}, {"opened Category C K 1"}},
        {"preview in between", {c, Route::image("i", "C"), c, Route::explore()}, {"top Explore", "opened Explore C - 1"}},
        {"favourites", {Route::favorites(), Route::favoritesCollection("C"), Route::favorites()},
         {"top Favorites", "opened Favorites C - 1"}},
        {"collection to favourites or itself", {c, Route::favorites(), c, c, Route::collection("D")}, {"top Favorites"}},
        {"a repeated route", {Route::roll(), Route::roll()}, {"top Roll"}},
    };
    // A new set for each case, so neither recorded events nor the current route carry over.
    for (const auto& each : cases) {
        Decorated decorated;
        EXPECT_EQ(decorated.walk(each.routes), each.events) << each.name;
    }
}

TEST(AnalyticsRouterDecorator, TheStayIsCountedOnTheSteadyClock)
{
    Decorated decorated;
    decorated.router->publish(Route::collection("C"));
    decorated.scheduler->advanceBy(2500ms);
    decorated.router->publish(Route::explore());
    const auto events = decorated.tracker->events();
    ASSERT_EQ(events.size(), 2u);
    // The top menu event for Explore comes first, so the collection's event is at index 1.
    const auto& opened = std::get<TrackerService::CollectionOpened>(events[1]);
    EXPECT_DOUBLE_EQ(opened.viewedFor, 2.5);
}

TEST(AnalyticsRouterDecorator, PassesEveryMemberThroughUnchanged)
{
    auto scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    auto router = std::make_shared<Router>(std::make_shared<ControllerFactory>(nullptr, &test::sharedFakeContainer()), std::make_shared<StrategyFactory>());
    auto tracker = std::make_shared<test::FakeTrackerService>();
    AnalyticsRouterDecorator decorator(router, tracker);
    EXPECT_EQ(decorator.controllers(), router->controllers());
    std::vector<Route> seen;
    // Declared after the vector its subscriptions write to, so they are disposed before the vector
    // goes.
    rx::DisposeBag bag;
    decorator.lastRoute().subscribe([&](const Route& route) { seen.push_back(route); }).disposed(bag);
    // Has to be checked before the output is subscribed on the next line.
    EXPECT_TRUE(seen.empty()) << "the decorator connected the stream first";
    decorator.output().subscribe([](const NavigationOutput&) {}).disposed(bag);
    decorator.moveNext().onNext(Route::collection("C"));
    scheduler->advanceBy(3s);
    EXPECT_EQ(decorator.back().second, Transition::pop);
    EXPECT_EQ(seen, (std::vector{Route::collection("C"), Route::explore()}));
    ASSERT_EQ(tracker->events().size(), 2u);
    EXPECT_EQ(describe(tracker->events()[0]), "top Explore");
    EXPECT_EQ(describe(tracker->events()[1]), "opened Explore C - 3");
    bool exists = false;
    // No virtual time passes before the check, so the answer must arrive during the subscribe
    // call.
    decorator.exists(Route::explore()).take(1).subscribe([&](bool value) { exists = value; });
    EXPECT_TRUE(exists);
}
