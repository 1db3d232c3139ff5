#include "Router.h"

#include "AnalyticsRouterDecorator.h"
#include "StrategyFactory.h"

#include "foundation/Console.h"
#include "rx/Rx.h"

namespace velora {

QString Route::name() const
{
    switch (kind) {
    case Kind::askToKeepMenuApp: return QStringLiteral("askToKeepMenuApp");
    case Kind::auth: return QStringLiteral("auth(profile)");
    case Kind::tutorial: return QStringLiteral("tutorial");
    }
    return {};
}

Router::Router(std::shared_ptr<ControllerFactory> controllerFactory, std::shared_ptr<StrategyFactory> strategyFactory)
    : controllerFactory_(std::move(controllerFactory)), strategyFactory_(std::move(strategyFactory))
{
    logging_ = moveNext_.asObservable().subscribe(
        [](const Route& route) { console(QStringLiteral("[Router] move to %1").arg(route.name())); });
}

Router::~Router()
{
    logging_.dispose();
}

AnalyticsRouterDecorator::AnalyticsRouterDecorator(std::shared_ptr<RouterProtocol> router,
                                                   std::shared_ptr<TrackerServiceProtocol> tracker)
    : router_(std::move(router)), tracker_(std::move(tracker))
{
}

} // namespace velora
