#pragma once

#include "ChangeSet.h"

#include <QString>
#include <optional>

namespace velora {

class TrackerServiceProtocol;

// One like event per id of a change handed to the repository, likes first, from the Favorites
// screens: whole collections when `clnId` is absent, else images of that collection.
void reportLikes(const ChangeSet& change, TrackerServiceProtocol& tracker, const std::optional<QString>& clnId);

} // namespace velora
