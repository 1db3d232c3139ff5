#pragma once

namespace velora {

// Inside the main window, or one preview per screen in the overlay panels.
enum class ImagePreviewMode { small, fullscreen };

} // namespace velora
