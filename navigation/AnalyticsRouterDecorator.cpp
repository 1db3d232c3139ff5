/*
 * Watches the wrapped router's route stream through two subscriptions and sends tracker events.
 * One reports changes of root screen; the other pairs each route with its successor, so that the
 * gap between their arrivals gives the time spent on the first. Both subscriptions are held by the
 * dispose bag and end with the decorator.
 */
#include "AnalyticsRouterDecorator.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "dispatch/Clock.h"
#include "rx/Rx.h"

namespace velora {

namespace {

double secondsNow()
{
    return std::chrono::duration<double>(dispatch::Clock::now().time_since_epoch()).count();
}

// Each route with the one after it, stamped on arrival. Steady time: setting the wall clock
// back cannot make a stay negative.
rx::Observable<AnalyticsRouterDecorator::StampedPair> pairsOf(const rx::Observable<Route>& routes)
{
    using Stamped = AnalyticsRouterDecorator::StampedRoute;
    using Pairing = std::pair<std::optional<Stamped>, std::optional<Stamped>>;
    // Routes A, B, C scan to (none, A), (A, B), (B, C). The filter drops the first, which has no
    // predecessor, so both halves hold a value when dereferenced.
    return routes.map([](const Route& route) { return Stamped{route, secondsNow()}; })
        .scan(Pairing(), [](const Pairing& pairing, const Stamped& stamped) { return Pairing(pairing.second, stamped); })
        .filter([](const Pairing& pairing) { return pairing.first.has_value(); })
        .map([](const Pairing& pairing) { return AnalyticsRouterDecorator::StampedPair(*pairing.first, *pairing.second); });
}

} // namespace

// compositeItem_ is built from router_, so router_ must stay declared before it in the class:
// members are initialised in declaration order.
AnalyticsRouterDecorator::AnalyticsRouterDecorator(std::shared_ptr<RouterProtocol> router,
                                                   std::shared_ptr<TrackerServiceProtocol> tracker)
    : router_(std::move(router)), compositeItem_(pairsOf(router_->lastRoute()))
{
    using Item = TrackerService::Item;
    // The first route received does not count as a selection. Other routes are filtered out before
    // comparing, so leaving a root for a deeper route and returning to the same root reports
    // nothing new.
    router_->lastRoute()
        .skip(1)
        .filter([](const Route& route) { return route.isRoot(); })
        .distinctUntilChanged()
        .subscribe([tracker](const Route& route) {
            const Item item = route.is(Route::Kind::favorites) ? Item::library
                              : route.is(Route::Kind::roll)    ? Item::queue
                                                               : Item::explore;
            tracker->send(TrackerService::TopMenuItemSelected{item});
        })
        .disposed(disposeBag_);

    compositeItem_.subscribe([tracker](const StampedPair& pair) {
        if (auto event = extract(pair))
            tracker->send(*event);
    }).disposed(disposeBag_);
}

AnalyticsRouterDecorator::~AnalyticsRouterDecorator() = default;

std::optional<TrackerService::Event> AnalyticsRouterDecorator::extract(const StampedPair& pair)
{
    using Source = TrackerService::Source;
    const Route& previous = pair.first.route;
    const Route& current = pair.second.route;
    // Arrivals at 12.0 and 15.5 seconds give 3.5.
    const double viewedFor = pair.second.time - pair.first.time;
    auto opened = [&](Source source, std::optional<QString> category = std::nullopt) {
        return TrackerService::Event(TrackerService::CollectionOpened{source, previous.id, std::move(category), viewedFor});
    };
    // A collection is reported when it is left: the id is that of the collection, the source the
    // screen arrived at. Going on to an image, for example, matches no case and reports nothing.
    if (previous.is(Route::Kind::collection)) {
        if (current.is(Route::Kind::category))
            return opened(Source::categoryScreen, current.id);
        if (current.is(Route::Kind::explore))
            return opened(Source::exploreScreen);
        if (current.is(Route::Kind::roll))
            return opened(Source::rollScreen);
    }
    if (previous.is(Route::Kind::favoritesCollection) && current.is(Route::Kind::favorites))
        return opened(Source::libraryScreen);
    return std::nullopt;
}

} // namespace velora
