#include "AllWorkspaces.h"

#include "kit/X11Connection.h"

#include <QMargins>
#include <QWindow>
#include <QWidget>
#include <poll.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <vector>

namespace velora::kit {

namespace {

using x11::atom;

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

// Window managers answer within a few milliseconds; one that does not is not waited for longer
// than a start can bear, and the window is fitted once it has been framed.
constexpr std::chrono::milliseconds frameExtentsWait(250);

// The server answers by itself; one that has not within this is not answering.
constexpr std::chrono::milliseconds serverAnswerWait(250);

bool supportedByWindowManager(xcb_connection_t* connection, xcb_window_t root, xcb_atom_t name)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, root, atom(connection, "_NET_SUPPORTED"), XCB_ATOM_ATOM, 0, 4096),
        nullptr);
    bool supported = false;
    if (reply && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        supported = std::find(atoms, atoms + count, name) != atoms + count;
    }
    std::free(reply);
    return supported;
}

// _NET_FRAME_EXTENTS of `window`: left, right, top, bottom.
std::optional<QMargins> frameExtents(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t extents)
{
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::optional<QMargins> result;
    if (reply && reply->type == XCB_ATOM_CARDINAL && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        result = QMargins(int(value[0]), int(value[2]), int(value[1]), int(value[3]));
    }
    std::free(reply);
    return result;
}

// The time of the change of `property` on `window` that has come in by `deadline`, if any.
std::optional<xcb_timestamp_t> awaitPropertyChange(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                                   std::chrono::steady_clock::time_point deadline)
{
    using namespace std::chrono;
    while (!xcb_connection_has_error(connection)) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            std::optional<xcb_timestamp_t> time;
            if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY && change->window == window && change->atom == property)
                time = change->time;
            std::free(event);
            if (time)
                return time;
        }
        const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
        if (left <= 0)
            return std::nullopt;
        pollfd readable{xcb_get_file_descriptor(connection), POLLIN, 0};
        if (::poll(&readable, 1, int(left)) < 0 && errno != EINTR)
            return std::nullopt;
    }
    return std::nullopt;
}

// Adds `added` to the window's _NET_WM_STATE, keeping what is there: set on the window for the
// manager to read when it maps it, and asked of it for a window it already manages.
void addStates(xcb_connection_t* connection, xcb_window_t window, std::initializer_list<const char*> added)
{
    const xcb_atom_t state = atom(connection, "_NET_WM_STATE");
    std::vector<xcb_atom_t> states;
    if (xcb_get_property_reply_t* reply =
            xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, state, XCB_ATOM_ATOM, 0, 64), nullptr)) {
        if (reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            states.assign(atoms, atoms + xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t)));
        }
        std::free(reply);
    }
    std::vector<xcb_atom_t> atoms;
    for (const char* name : added)
        atoms.push_back(atom(connection, name));
    for (const xcb_atom_t each : atoms)
        if (std::find(states.begin(), states.end(), each) == states.end())
            states.push_back(each);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, state, XCB_ATOM_ATOM, 32, std::uint32_t(states.size()),
                        states.data());
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    for (const xcb_atom_t each : atoms)
        sendToRoot(connection, screen->root, window, state, {1, each, 0, 1, 0});
}

} // namespace

void showOnAllWorkspaces(QWidget& window)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || !window.windowHandle())
        return;
    const auto id = xcb_window_t(window.winId());
    const xcb_atom_t desktop = atom(connection, "_NET_WM_DESKTOP");
    const std::uint32_t all = 0xFFFFFFFF;
    addStates(connection, id, {"_NET_WM_STATE_STICKY"});
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, id, desktop, XCB_ATOM_CARDINAL, 32, 1, &all);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    sendToRoot(connection, screen->root, id, desktop, {all, 1, 0, 0, 0});
    xcb_flush(connection);
}

void keepOutOfTaskLists(QWidget& window)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || !window.windowHandle())
        return;
    addStates(connection, xcb_window_t(window.winId()), {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_flush(connection);
}

bool hasCompositingManager()
{
    xcb_connection_t* connection = x11::connection();
    if (!connection)
        return true;
    return x11::selectionOwner(connection, "_NET_WM_CM_S0") != XCB_WINDOW_NONE;
}

QMargins frameExtentsBeforeMapping(QWidget& window)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || !window.isWindow() || window.isVisible())
        return {};
    const xcb_atom_t request = atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    const xcb_atom_t extents = atom(connection, "_NET_FRAME_EXTENTS");
    // The native window is made only for a manager that will answer: made now, it is placed by
    // its contents' corner rather than its frame's.
    bool answers = false;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem && !answers; xcb_screen_next(&roots))
        answers = supportedByWindowManager(connection, roots.data->root, request);
    if (!answers)
        return {};
    const auto id = xcb_window_t(window.winId());
    // A round trip: the server has made the window before another connection names it.
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr);
    if (!geometry)
        return {};
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    if (!supportedByWindowManager(connection, root, request))
        return {};

    // The answer is a property change, which Qt's event reader would take for itself: it is
    // awaited on a connection of our own.
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    std::optional<QMargins> answer;
    const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // A window unknown there means another display than Qt's.
    xcb_generic_error_t* error =
        xcb_connection_has_error(own) ? nullptr
                                      : xcb_request_check(own, xcb_change_window_attributes_checked(own, id, XCB_CW_EVENT_MASK, &mask));
    if (!xcb_connection_has_error(own) && !error) {
        sendToRoot(own, root, id, request, {0, 0, 0, 0, 0});
        xcb_flush(own);
        if (awaitPropertyChange(own, id, extents, std::chrono::steady_clock::now() + frameExtentsWait))
            answer = frameExtents(own, id, extents);
    }
    std::free(error);
    xcb_disconnect(own);
    return answer.value_or(QMargins());
}

bool requestActivation(QWidget& window, std::uint32_t userTime)
{
    xcb_connection_t* connection = x11::connection();
    if (!connection || !window.isWindow() || !window.windowHandle())
        return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_atom_t active = atom(connection, "_NET_ACTIVE_WINDOW");
    if (!supportedByWindowManager(connection, screen->root, active))
        return false;
    const QWindow* focused = QGuiApplication::focusWindow();
    const auto current = focused && focused->handle() ? std::uint32_t(focused->winId()) : std::uint32_t(XCB_WINDOW_NONE);
    // Source 1: the application asks for itself, on behalf of the user's action at that time.
    sendToRoot(connection, screen->root, xcb_window_t(window.winId()), active, {1, userTime, current, 0, 0});
    xcb_flush(connection);
    return true;
}

std::optional<std::uint32_t> serverTime()
{
    if (!x11::connection())
        return std::nullopt;
    // A property change is timed by the server; its notice would go to Qt's event reader on
    // Qt's connection, so it is made on one of our own.
    xcb_connection_t* own = xcb_connect(nullptr, nullptr);
    std::optional<std::uint32_t> time;
    if (!xcb_connection_has_error(own)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(own)).data;
        const xcb_window_t probe = xcb_generate_id(own);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(own, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(own, XCB_PROP_MODE_APPEND, probe, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(own);
        time = awaitPropertyChange(own, probe, XCB_ATOM_WM_NAME, std::chrono::steady_clock::now() + serverAnswerWait);
    }
    xcb_disconnect(own);
    return time;
}

} // namespace velora::kit
