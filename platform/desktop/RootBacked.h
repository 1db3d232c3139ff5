#pragma once

namespace velora::desktop {

// Has the X server fill `window`, a top-level window of this application as deep as the root,
// with the desktop's own background wherever its contents are lost, until it paints them again.
// A resized X screen loses what every window shows; without this the server leaves the window
// black there for a frame or more. Nothing off X11, or where the window's depth differs.
void backWithRoot(unsigned long window);

} // namespace velora::desktop
