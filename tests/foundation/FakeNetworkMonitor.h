#pragma once

namespace velora::test {

// A network monitor of the test's own made GLib's default, so that no network of the test's own
// is needed: the network is down at first, and each change is announced as GLib's own monitors
// announce it, as a change of availability alone. Install it before anything in the process asks
// GLib for its default monitor.
void installFakeNetworkMonitor();
void setFakeNetworkAvailable(bool available);

} // namespace velora::test
