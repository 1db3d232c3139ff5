#pragma once

namespace velora {

// Stand-in: holds no overlay panels; the image-preview issue brings them.
class OverlayWindowManager {
};

} // namespace velora
