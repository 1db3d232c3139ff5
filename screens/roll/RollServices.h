#pragma once

#include "foundation/Date.h"

#include <functional>
#include <memory>

namespace velora {

class Fotrel;
class QueuePlayerProtocol;
class QueueServiceProtocol;
class Reachability;
class RepositoryProtocol;
class RouterProtocol;
class RxPreferences;
class TrackerServiceProtocol;

// What the Roll screen's models reach: the player (one object behind both protocols), the
// router, analytics, the catalogue, pictures, the network and the preferences.
struct RollServices {
    std::shared_ptr<QueuePlayerProtocol> player;
    std::shared_ptr<QueueServiceProtocol> queueService;
    std::shared_ptr<RouterProtocol> router;
    std::shared_ptr<TrackerServiceProtocol> tracker;
    std::shared_ptr<RepositoryProtocol> repository;
    std::shared_ptr<Fotrel> fotrel;
    std::shared_ptr<Reachability> reachability;
    std::shared_ptr<RxPreferences> preferences;
    // The clock the countdown reads.
    std::function<Date()> now = &Date::now;

    // What a screen made without arguments uses; the program sets it from its container at start.
    // Until then: a Roll with nothing playing, offline, whose requests go nowhere.
    static const RollServices& defaults();
    static void setDefaults(RollServices services);
};

} // namespace velora
