/*
 * Ties a signal handler on GLib's default network monitor to the object's lifetime.
 */
#include "GlibConnectivityRelay.h"

#include <gio/gio.h>

namespace velora {

namespace {

void announceConnectivity(GObject* monitor, GParamSpec*, gpointer)
{
    // Does not re-enter itself: the handler listens to network-available, not connectivity.
    g_object_notify(monitor, "connectivity");
}

} // namespace

GlibConnectivityRelay::GlibConnectivityRelay()
{
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    // GLib only lends its default monitor, so the destructor's unref needs this reference.
    monitor_ = g_object_ref(monitor);
    handler_ = g_signal_connect(monitor, "notify::network-available", G_CALLBACK(announceConnectivity), nullptr);
}

GlibConnectivityRelay::~GlibConnectivityRelay()
{
    g_signal_handler_disconnect(monitor_, handler_);
    g_object_unref(monitor_);
}

} // namespace velora
