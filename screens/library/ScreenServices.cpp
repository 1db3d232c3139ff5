#include "ScreenServices.h"

#include "Networking/Provider.h"
#include "Rate/UI/RaterProtocol.h"
#include "Service/Service.h"
#include "UI/Appearance.h"
#include "data/Repository/RepositoryProtocol.h"
#include "foundation/Reachability.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "navigation/RouterProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "screens/explore/ExploreServices.h"

#include <dlfcn.h>

namespace velora {

ScreenServices ScreenServices::container()
{
    // The container's library links the navigation, which builds these screens, so it cannot be
    // linked from here: its accessor is looked up in the running process instead.
    using Accessor = Service& (*)();
    static const auto shared = reinterpret_cast<Accessor>(dlsym(RTLD_DEFAULT, "_ZN6velora7Service6sharedEv"));
    if (!shared)
        return {};
    // Through the interface only: nothing of the container's library is linked here.
    DIProtocol& services = shared();
    // The container's router builds the first screen while it is being built itself.
    auto router = ExploreServices::deferredRouter([&services] { return services.router(); });
    return {services.repository(), services.tracker(),     services.reachability(), services.preferences(),
            services.fotrel(),     std::move(router),      services.queueService(), services.rater(),
            services.appearance(), services.api()};
}

} // namespace velora
