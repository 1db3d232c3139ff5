#pragma once

#include <functional>
#include <memory>

namespace velora {

class AppearanceProtocol;
class Fotrel;
class Preferences;
class QueueServiceProtocol;
class RaterProtocol;
class Reachability;
class RepositoryProtocol;
class RouterProtocol;
class TrackerServiceProtocol;

// What the catalogue screens reach: the registered container's collaborators, or a provider's
// (tests); a view model made without collaborators asks for them here.
struct ExploreServices {
    std::shared_ptr<RepositoryProtocol> repository;
    std::shared_ptr<Reachability> reachability;
    std::shared_ptr<RouterProtocol> router;
    std::shared_ptr<const Fotrel> fotrel;
    std::shared_ptr<AppearanceProtocol> appearance;
    std::shared_ptr<QueueServiceProtocol> queueService;
    std::shared_ptr<TrackerServiceProtocol> tracker;
    std::shared_ptr<Preferences> preferences;
    std::shared_ptr<RaterProtocol> rater;

    // The provider's answer, else the container's; without either, a catalogue that never
    // answers, offline, going nowhere.
    static ExploreServices shared();
    static void setProvider(std::function<ExploreServices()> provider);
};

} // namespace velora
