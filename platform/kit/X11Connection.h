#pragma once

#include <xcb/xcb.h>

// What the kit's X11 parts share: Qt's own connection to the X server, and the round trips they
// all make on it. Main thread only.
namespace velora::kit::x11 {

// Only while Qt itself speaks to an X server; null otherwise.
xcb_connection_t* connection();

// Asked of the server once per name: each ask is a round trip.
xcb_atom_t atom(xcb_connection_t* connection, const char* name);

// The window that owns the selection now; none when nobody does.
xcb_window_t selectionOwner(xcb_connection_t* connection, const char* selection);

} // namespace velora::kit::x11
