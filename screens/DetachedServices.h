#pragma once

#include <memory>

namespace velora {

class Reachability;
class RepositoryProtocol;
class RouterProtocol;

// What a screen made before the program provided its services reads: a catalogue that never
// answers, a network that is never reachable, and a router whose requests go nowhere.
std::shared_ptr<RepositoryProtocol> detachedRepository();
std::shared_ptr<Reachability> detachedReachability();
std::shared_ptr<RouterProtocol> detachedRouter();

} // namespace velora
