#pragma once

namespace velora {

// How an animated popover shows and closes: `pop` zooms in and fades out, `fadeIn` fades in and
// closes at once, `fadeOut` shows at once and fades out, `fadeInOut` fades both ways.
enum class PopoverAnimationType { pop, fadeIn, fadeOut, fadeInOut };

} // namespace velora
