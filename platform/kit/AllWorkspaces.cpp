#include "AllWorkspaces.h"

#include <QGuiApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <cstring>
#include <map>
#include <string>

namespace velora::kit {

namespace {

// Only while Qt itself speaks to an X server.
xcb_connection_t* connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Asked of the server once per name: each ask is a round trip.
xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    static std::map<std::string, xcb_atom_t> known;
    static xcb_connection_t* knownFor = nullptr;
    if (knownFor != connection) {
        known.clear();
        knownFor = connection;
    }
    if (const auto found = known.find(name); found != known.end())
        return found->second;
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    if (result != XCB_ATOM_NONE)
        known.emplace(name, result);
    return result;
}

// A client message to the root window, as the window manager expects for a mapped window.
void sendToRoot(xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
                const std::uint32_t (&data)[5])
{
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof(data));
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void showOnAllWorkspaces(QWidget& window)
{
    xcb_connection_t* connection = kit::connection();
    if (!connection || !window.windowHandle())
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    const xcb_atom_t sticky = atom(connection, "_NET_WM_STATE_STICKY");
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const std::uint32_t all = 0xFFFFFFFF;
    // Set on the window for the manager to read when it maps it...
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32, 1, &sticky);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    // ...and asked of it for a window it already manages.
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    sendToRoot(connection, screen->root, id, state, {1, sticky, 0, 1, 0});
    sendToRoot(connection, screen->root, id, desktop, {all, 1, 0, 0, 0});
    xcb_flush(connection);
}

bool hasCompositingManager()
{
    xcb_connection_t* connection = kit::connection();
    if (!connection)
        return true;
    const xcb_atom_t selection = atom(connection, "_NET_WM_CM_S0");
    xcb_get_selection_owner_reply_t* reply =
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr);
    const bool owned = reply && reply->owner != XCB_WINDOW_NONE;
    std::free(reply);
    return owned;
}

} // namespace velora::kit
