#pragma once

namespace velora::kit {

// Seconds on a monotonic clock, for events the window system did not time: synthetic
// crossings and tray activations.
double eventTimeNow();

} // namespace velora::kit
