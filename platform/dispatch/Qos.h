#pragma once

namespace velora::dispatch {

// How urgent a queue's work is to the user; queues keep it for callers and debugging.
enum class Qos { Background, Utility, Default, UserInitiated, UserInteractive };

} // namespace velora::dispatch
