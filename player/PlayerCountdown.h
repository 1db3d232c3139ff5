#pragma once

#include "Model/PlayerStatus.h"
#include "foundation/Date.h"
#include "rx/Observable.h"

#include <functional>

namespace velora {

// Whether the Roll plays, or played before the player was suspended.
bool isPlaying(const PlayerStatus& status);

// Seconds left until the next change: every second while playing (on the main scheduler), once
// for a paused or suspended status, whose time stands still.
rx::Observable<double> remainingSeconds(const PlayerStatus& status, std::function<Date()> now);

} // namespace velora
