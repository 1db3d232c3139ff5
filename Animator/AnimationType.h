#pragma once

namespace velora {

// How an animator runs its next animations; `none` sets the value at the next frame.
enum class AnimationType { none, basic, decay, spring };

} // namespace velora
