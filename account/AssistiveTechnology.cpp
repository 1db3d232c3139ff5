/*
 * Decides whether assistive technology is on, first from an environment override, then by asking
 * over a session bus connection opened just for this. A missing address, a failed connection or a
 * failed call all count as off. The connection is closed and released before the answer is
 * returned.
 */
#include "AssistiveTechnology.h"

#include <gio/gio.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace velora {

namespace {

// A bus that hangs must not hold up the start for long; a live one answers in milliseconds.
constexpr int answerWithinMs = 2000;

// The session bus's address as the bus library finds it, without ever launching a bus.
std::string sessionBusAddress()
{
    // A variable that is set but empty counts as unset and falls through to the runtime directory.
    if (const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS"); address && *address)
        return address;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime)
        return {};
    const std::string socket = std::string(runtime) + "/bus";
    struct stat status {};
    if (::stat(socket.c_str(), &status) != 0 || !S_ISSOCK(status.st_mode))
        return {};
    return "unix:path=" + socket;
}

bool statusSaysOn(GDBusConnection* bus)
{
    GError* error = nullptr;
    // GetAll brings both properties in one call, so the timeout can be spent only once.
    GVariant* reply = g_dbus_connection_call_sync(bus, "org.a11y.Bus", "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                                                  "GetAll", g_variant_new("(s)", "org.a11y.Status"),
                                                  G_VARIANT_TYPE("(a{sv})"), G_DBUS_CALL_FLAGS_NO_AUTO_START,
                                                  answerWithinMs, nullptr, &error);
    if (!reply) {
        g_clear_error(&error);
        return false;
    }
    GVariant* properties = g_variant_get_child_value(reply, 0);
    bool on = false;
    for (const char* name : {"ScreenReaderEnabled", "IsEnabled"}) {
        gboolean value = FALSE;
        // A property that is missing or not a boolean leaves the result as it was, and either one
        // being true is enough.
        on = on || (g_variant_lookup(properties, name, "b", &value) && value);
    }
    g_variant_unref(properties);
    g_variant_unref(reply);
    return on;
}

} // namespace

bool assistiveTechnologyOn()
{
    // Presence alone decides: even a value of 0 turns this on.
    if (std::getenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"))
        return true;
    const std::string address = sessionBusAddress();
    if (address.empty())
        return false;
    GError* error = nullptr;
    // A connection of its own, not GLib's shared one, so closing it below disturbs no other user
    // of the bus.
    GDBusConnection* bus = g_dbus_connection_new_for_address_sync(
        address.c_str(),
        GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT | G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    const bool on = statusSaysOn(bus);
    g_dbus_connection_close_sync(bus, nullptr, nullptr);
    g_object_unref(bus);
    return on;
}

} // namespace velora
