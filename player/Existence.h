#pragma once

namespace velora {

// How much of a collection is in the Roll.
enum class Existence { full, half, null };

} // namespace velora
