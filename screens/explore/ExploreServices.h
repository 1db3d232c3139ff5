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

// What the catalogue screens reach: the container's collaborators. The screens sit below the
// container, so the program hands them a provider at start; a view model made without
// collaborators asks it.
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

    // The provider's answer; without one, a catalogue that never answers, offline, going nowhere.
    static ExploreServices shared();
    static void setProvider(std::function<ExploreServices()> provider);
    // A router that asks `resolve` for the real one at each use: the container builds its
    // router on first read, and that router builds the first screen.
    static std::shared_ptr<RouterProtocol> deferredRouter(std::function<std::shared_ptr<RouterProtocol>()> resolve);
};

} // namespace velora
