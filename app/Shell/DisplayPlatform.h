#pragma once

namespace velora {

// The tray panel is placed at absolute screen positions, which Wayland does not allow a client:
// unless the user chose a platform (an empty value is no choice), the program runs on X11, where a
// Wayland session serves it through its X server. Must run before the application object exists.
void preferX11Platform();

} // namespace velora
