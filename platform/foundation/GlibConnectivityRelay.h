#pragma once

namespace velora {

// GLib's own network monitors (the netlink one, used where no NetworkManager answers) announce
// that the network became available or went, but not the change of connectivity that comes
// with it; Qt's glib backend listens to connectivity alone and so keeps its first state for
// good. While this object lives, each such announcement of GLib's default monitor is repeated as
// a change of its connectivity. Main thread, where GLib's default context runs.
class GlibConnectivityRelay {
public:
    GlibConnectivityRelay();
    ~GlibConnectivityRelay();
    GlibConnectivityRelay(const GlibConnectivityRelay&) = delete;
    GlibConnectivityRelay& operator=(const GlibConnectivityRelay&) = delete;

private:
    // A GNetworkMonitor, kept out of this header so that GLib's names meet no Qt macro.
    void* monitor_ = nullptr;
    unsigned long handler_ = 0;
};

} // namespace velora
