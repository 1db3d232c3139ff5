#pragma once

namespace velora {

// Whether the desktop says a screen reader or other assistive technology runs, as Qt decides it
// for its own widgets: QT_LINUX_ACCESSIBILITY_ALWAYS_ON set, or the accessibility bus's status
// (org.a11y.Status on the session bus) saying ScreenReaderEnabled or IsEnabled. Asks the bus
// without starting its service, and never waits long for it. Callable before the application
// object exists.
bool assistiveTechnologyOn();

} // namespace velora
