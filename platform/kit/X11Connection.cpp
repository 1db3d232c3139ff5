/*
 * Reaches the X connection that Qt holds and wraps two blocking queries on it, for atoms and for
 * selection owners. The selection query gets its atom through the cached lookup, and a missing
 * reply becomes the matching "none" value instead of an error.
 */
#include "X11Connection.h"

#include <QGuiApplication>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace velora::kit::x11 {

xcb_connection_t* connection()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    static std::map<std::string, xcb_atom_t> known;
    // Atom numbers mean something only to the server that gave them, so a different connection
    // empties the cache.
    static xcb_connection_t* knownFor = nullptr;
    if (knownFor != connection) {
        known.clear();
        knownFor = connection;
    }
    if (const auto found = known.find(name); found != known.end())
        return found->second;
    // The 0 turns only_if_exists off: the server creates an unknown name instead of answering
    // none.
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t result = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    // xcb leaves the reply to the caller to free; null is fine here.
    std::free(reply);
    // A failure is not cached, so the next call asks again.
    if (result != XCB_ATOM_NONE)
        known.emplace(name, result);
    return result;
}

xcb_window_t selectionOwner(xcb_connection_t* connection, const char* selection)
{
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, atom(connection, selection)), nullptr);
    const xcb_window_t owner = reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
    std::free(reply);
    return owner;
}

} // namespace velora::kit::x11
