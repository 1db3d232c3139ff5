#pragma once

#include <memory>

namespace velora {

class AppearanceProtocol;
class Fotrel;
class Preferences;
class Provider;
class QueueServiceProtocol;
class RaterProtocol;
class Reachability;
class RepositoryProtocol;
class RouterProtocol;
class TrackerServiceProtocol;

// The collaborators of the Favorites, favourite collection and search screens. The view models
// take them in their designated constructors; their plain constructors take the container's.
struct ScreenServices {
    std::shared_ptr<RepositoryProtocol> repository;
    std::shared_ptr<TrackerServiceProtocol> tracker;
    std::shared_ptr<Reachability> reachability;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<Fotrel> fotrel;
    std::shared_ptr<RouterProtocol> router;
    std::shared_ptr<QueueServiceProtocol> queueService;
    std::shared_ptr<RaterProtocol> rater;
    std::shared_ptr<AppearanceProtocol> appearance;
    std::shared_ptr<Provider> api;

    // The process-wide container's services; all empty in a process that does not carry the
    // container, where the screens then show nothing.
    static ScreenServices container();
};

} // namespace velora
