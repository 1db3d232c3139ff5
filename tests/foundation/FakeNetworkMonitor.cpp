/*
 * Puts a controllable network monitor in the place of GIO's default one.
 * installFakeNetworkMonitor() has to run before anything in the process asks for the default
 * monitor, because GIO chooses once and keeps its choice. The properties are answered from one
 * flag, which starts as unavailable and which setFakeNetworkAvailable() changes and announces.
 */
#include "FakeNetworkMonitor.h"

#include <gio/gio.h>

namespace velora::test {

namespace {

struct FakeMonitor {
    // The parent comes first, so a GObject pointer and a FakeMonitor pointer can be cast to each
    // other.
    GObject parent;
    gboolean available;
};

struct FakeMonitorClass {
    GObjectClass parent;
};

// Starts at 1 because GObject reserves property id 0.
enum { propertyAvailable = 1, propertyMetered, propertyConnectivity };

void fake_monitor_network_monitor_init(GNetworkMonitorInterface*) {}

gboolean fake_monitor_initable_init_instance(GInitable*, GCancellable*, GError**)
{
    // GIO passes over a candidate whose initialisation fails, so this must succeed.
    return TRUE;
}

void fake_monitor_initable_init(GInitableIface* iface)
{
    iface->init = fake_monitor_initable_init_instance;
}

G_DEFINE_TYPE_WITH_CODE(FakeMonitor, fake_monitor, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(G_TYPE_INITABLE, fake_monitor_initable_init)
                            G_IMPLEMENT_INTERFACE(G_TYPE_NETWORK_MONITOR, fake_monitor_network_monitor_init))

void fake_monitor_get_property(GObject* object, guint id, GValue* value, GParamSpec*)
{
    const gboolean available = reinterpret_cast<FakeMonitor*>(object)->available;
    switch (id) {
    case propertyAvailable:
        g_value_set_boolean(value, available);
        break;
    case propertyMetered:
        g_value_set_boolean(value, FALSE);
        break;
    case propertyConnectivity:
        g_value_set_enum(value, available ? G_NETWORK_CONNECTIVITY_FULL : G_NETWORK_CONNECTIVITY_LOCAL);
        break;
    default:
        break;
    }
}

void fake_monitor_class_init(FakeMonitorClass* klass)
{
    GObjectClass* object = G_OBJECT_CLASS(klass);
    object->get_property = fake_monitor_get_property;
    g_object_class_override_property(object, propertyAvailable, "network-available");
    g_object_class_override_property(object, propertyMetered, "network-metered");
    g_object_class_override_property(object, propertyConnectivity, "connectivity");
}

void fake_monitor_init(FakeMonitor* monitor)
{
    monitor->available = FALSE;
}

} // namespace

void installFakeNetworkMonitor()
{
    // GIO registers its extension points when first asked for a default; this one may come first.
    g_io_extension_point_register(G_NETWORK_MONITOR_EXTENSION_POINT_NAME);
    // Above every monitor GLib brings.
    g_io_extension_point_implement(G_NETWORK_MONITOR_EXTENSION_POINT_NAME, fake_monitor_get_type(), "velora-test", 1000);
}

void setFakeNetworkAvailable(bool available)
{
    GNetworkMonitor* monitor = g_network_monitor_get_default();
    // Guards the cast below: it stops the program if GIO had already settled on another monitor.
    g_assert(G_TYPE_CHECK_INSTANCE_TYPE(monitor, fake_monitor_get_type()));
    // Set before the two announcements, so a handler that reads the properties back sees the new
    // state.
    reinterpret_cast<FakeMonitor*>(monitor)->available = available;
    g_object_notify(G_OBJECT(monitor), "network-available");
    g_signal_emit_by_name(monitor, "network-changed", gboolean(available));
}

} // namespace velora::test
