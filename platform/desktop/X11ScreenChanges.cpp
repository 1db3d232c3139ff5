#include "desktop/X11ScreenChanges.h"

#include "desktop/ScreenId.h"

#include <QSocketNotifier>
#include <cstdlib>

#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace velora::desktop {

struct X11ScreenChanges::Connection {
    xcb_connection_t* connection = nullptr;
    std::uint8_t randrEvents = 0;
    // Frees `event`.
    bool tellsChange(xcb_generic_event_t* event) const;
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

X11ScreenChanges::X11ScreenChanges() : connection_(std::make_unique<Connection>())
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_->connection = connection;
    const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!randr || !randr->present)
        return;
    // The server sends RandR 1.2's notifications only to a client that says it knows them.
    std::free(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    connection_->randrEvents = randr->first_event;
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
        xcb_randr_select_input(connection, roots.data->root,
                               XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                   XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
        // A monitor made, moved or removed is told by the root's configure notification alone.
        xcb_change_window_attributes(connection, roots.data->root, XCB_CW_EVENT_MASK, &structure);
    }
    xcb_flush(connection);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

X11ScreenChanges::~X11ScreenChanges() = default;

bool X11ScreenChanges::Connection::tellsChange(xcb_generic_event_t* event) const
{
    const std::uint8_t type = event->response_type & 0x7f;
    std::free(event);
    return type == XCB_CONFIGURE_NOTIFY || type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY ||
           type == randrEvents + XCB_RANDR_NOTIFY;
}

void X11ScreenChanges::readEvents()
{
    xcb_connection_t* connection = connection_->connection;
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
        changed = connection_->tellsChange(event) || changed;
    if (xcb_connection_has_error(connection)) {
        // The display is gone: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    if (changed)
        changes_.onNext(rx::Unit());
}

QSize X11ScreenChanges::rootSize(int xScreen) const
{
    xcb_connection_t* connection = connection_->connection;
    if (!connection)
        return {};
    int index = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots), ++index) {
        if (index != xScreen)
            continue;
        // The setup's sizes are those of the connection's start; the root's geometry is current.
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection, xcb_get_geometry(connection, roots.data->root), nullptr);
        const QSize size = geometry ? QSize(geometry->width, geometry->height) : QSize();
        std::free(geometry);
        takeQueuedEvents();
        return size;
    }
    return {};
}

QList<Monitor> X11ScreenChanges::monitors() const
{
    if (!connection_->connection)
        return {};
    const QList<Monitor> monitors = randrMonitors(connection_->connection);
    takeQueuedEvents();
    return monitors;
}

int X11ScreenChanges::screenCount() const
{
    return connection_->connection ? xcb_setup_roots_length(xcb_get_setup(connection_->connection)) : 0;
}

void X11ScreenChanges::takeQueuedEvents() const
{
    // Events read with a reply wait in the connection, where the socket's notifier cannot see them.
    bool changed = false;
    while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_->connection))
        changed = connection_->tellsChange(event) || changed;
    auto* self = const_cast<X11ScreenChanges*>(this);
    if (changed)
        QMetaObject::invokeMethod(self, [self] { self->changes_.onNext(rx::Unit()); }, Qt::QueuedConnection);
}

} // namespace velora::desktop
