#include "ScreenServices.h"

#include "Networking/Provider.h"
#include "Rate/UI/RaterProtocol.h"
#include "Service/ServiceInjectable.h"
#include "UI/Appearance.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "navigation/DeferredRouter.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"

namespace velora {

ScreenServices ScreenServices::container()
{
    DIProtocol* services = ServiceInjectable::registered();
    if (!services)
        return {};
    // The container's router builds the first screen while it is being built itself.
    auto router = deferredRouter([services] { return services->router(); });
    return {services->repository(), services->tracker(),     services->reachability(), services->preferences(),
            services->fotrel(),     std::move(router),      services->queueService(), services->rater(),
            services->appearance(), services->api()};
}

} // namespace velora
