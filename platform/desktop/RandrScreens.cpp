/*
 * Reads the layout of each X screen over an xcb connection and keeps one copy of it current. A
 * one-shot reader and a long-lived object share the same reading code, which sends its requests in
 * batches and degrades by the RandR version the server speaks. The object selects for change
 * events first, reads second, then lets a socket notifier drive it: events are drained, a change
 * triggers a new read, and subscribers are told afterwards. Asking for the screens drains pending
 * events as well, so an answer may be newer than the last notification.
 */
#include "desktop/RandrScreens.h"
#include "XcbReply.h"

#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <vector>
#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <X11/Xlib.h>

namespace velora::desktop {

namespace {

// The RandR minor version the server speaks (of major 1); -1 without RandR.
int randrMinor(xcb_connection_t* connection)
{
    // The extension data belongs to the connection's cache and must not be freed, unlike the
    // replies wrapped by owned().
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return -1;
    // Also tells the server this client knows RandR 1.2's notifications, which it sends only then.
    const auto version = owned(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    if (!version)
        return -1;
    // A later major version counts as newer than every minor tested for: 1.4 gives 4, so outputs
    // but no monitors, while 2.0 gives 99 and passes both tests.
    return version->major_version > 1 ? 99 : int(version->minor_version);
}

using AtomNames = QHash<xcb_atom_t, QString>;

// Each step sends its requests for all roots before it waits for a reply, so a step costs about
// one round trip however many screens there are. The steps depend on each other: resources name
// the outputs to ask about, and monitors name the atoms to resolve. The lists run parallel to
// `roots` and are indexed by screen. `atomNames` is a cache that outlives the call if the caller
// keeps it.
QList<RandrScreen> readScreens(xcb_connection_t* connection, int minor, AtomNames& atomNames)
{
    QList<RandrScreen> screens;
    QList<xcb_window_t> roots;
    for (auto each = xcb_setup_roots_iterator(xcb_get_setup(connection)); each.rem; xcb_screen_next(&each))
        roots.append(each.data->root);
    // Without RandR `minor` is -1, so both are false and only the geometry is asked for.
    const bool hasOutputs = minor >= 3;
    const bool hasMonitors = minor >= 5;

    QList<xcb_get_geometry_cookie_t> geometries;
    QList<xcb_randr_get_screen_resources_current_cookie_t> resources;
    QList<xcb_randr_get_monitors_cookie_t> monitors;
    for (const xcb_window_t root : roots) {
        // Asked of the server because the sizes in the connection setup date from connecting and
        // do not follow a later resize.
        geometries.append(xcb_get_geometry(connection, root));
        if (hasOutputs)
            resources.append(xcb_randr_get_screen_resources_current(connection, root));
        if (hasMonitors)
            monitors.append(xcb_randr_get_monitors(connection, root, 1));
    }

    struct Pending {
        xcb_randr_output_t id;
        xcb_randr_get_output_info_cookie_t info;
    };
    QList<QList<Pending>> outputs(roots.size());
    std::vector<XcbReply<xcb_randr_get_monitors_reply_t>> monitorReplies;
    for (qsizetype i = 0; i < roots.size(); ++i) {
        RandrScreen& screen = screens.emplace_back();
        if (const auto geometry = owned(xcb_get_geometry_reply(connection, geometries[i], nullptr)))
            screen.root = QSize(geometry->width, geometry->height);
        auto monitorReply = hasMonitors ? owned(xcb_randr_get_monitors_reply(connection, monitors[i], nullptr))
                                        : owned<xcb_randr_get_monitors_reply_t>(nullptr);
        if (!hasOutputs) {
            // An entry is added even though it is null here, as the loops below look replies up by
            // screen index.
            monitorReplies.push_back(std::move(monitorReply));
            continue;
        }
        auto current = owned(xcb_randr_get_screen_resources_current_reply(connection, resources[i], nullptr));
        const xcb_randr_output_t* ids = current ? xcb_randr_get_screen_resources_current_outputs(current.get()) : nullptr;
        int count = current ? xcb_randr_get_screen_resources_current_outputs_length(current.get()) : 0;
        xcb_timestamp_t timestamp = current ? current->config_timestamp : XCB_CURRENT_TIME;
        // A server may make its outputs only once asked to look for them (Xephyr does); ids must
        // not change when another program asks first. Real hardware lists its outputs at once.
        auto polled = owned<xcb_randr_get_screen_resources_reply_t>(nullptr);
        // An empty list alone leads to the slower request, which makes the server probe its
        // hardware.
        if (current && count == 0) {
            polled = owned(xcb_randr_get_screen_resources_reply(
                connection, xcb_randr_get_screen_resources(connection, roots[i]), nullptr));
            if (polled && xcb_randr_get_screen_resources_outputs_length(polled.get()) > 0) {
                // These ids lie inside the reply held by `polled`, which is therefore declared
                // outside this block: it has to live until the loop below has sent its requests.
                ids = xcb_randr_get_screen_resources_outputs(polled.get());
                count = xcb_randr_get_screen_resources_outputs_length(polled.get());
                timestamp = polled->config_timestamp;
                // The monitors listed before the outputs were made name none of them.
                if (hasMonitors)
                    monitorReply = owned(xcb_randr_get_monitors_reply(
                        connection, xcb_randr_get_monitors(connection, roots[i], 1), nullptr));
            }
        }
        monitorReplies.push_back(std::move(monitorReply));
        for (int output = 0; output < count; ++output)
            outputs[i].append({ids[output], xcb_randr_get_output_info(connection, ids[output], timestamp)});
    }

    // Requests under way, one for each atom not yet cached. Two screens whose monitors share a
    // name ask once; a second insert would overwrite the first cookie and its reply would never be
    // collected.
    QHash<xcb_atom_t, xcb_get_atom_name_cookie_t> names;
    for (const auto& reply : monitorReplies) {
        if (!reply)
            continue;
        for (auto each = xcb_randr_get_monitors_monitors_iterator(reply.get()); each.rem; xcb_randr_monitor_info_next(&each))
            if (!atomNames.contains(each.data->name) && !names.contains(each.data->name))
                names.insert(each.data->name, xcb_get_atom_name(connection, each.data->name));
    }

    for (qsizetype i = 0; i < roots.size(); ++i) {
        for (const Pending& pending : outputs[i]) {
            const auto info = owned(xcb_randr_get_output_info_reply(connection, pending.info, nullptr));
            // An output whose query failed is left out, the others are still read.
            if (!info)
                continue;
            // The name is not null-terminated, so its length has to be passed along.
            const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            // A monitor plugged in but switched off is connected without a CRTC, and so not
            // active.
            const bool active = info->connection == XCB_RANDR_CONNECTION_CONNECTED && info->crtc != XCB_NONE;
            screens[i].outputs.insert(QString::fromUtf8(name, xcb_randr_get_output_info_name_length(info.get())),
                                      {pending.id, active});
        }
    }
    for (auto found = names.cbegin(); found != names.cend(); ++found)
        if (const auto atom = owned(xcb_get_atom_name_reply(connection, found.value(), nullptr)))
            atomNames.insert(found.key(), QString::fromUtf8(xcb_get_atom_name_name(atom.get()),
                                                            xcb_get_atom_name_name_length(atom.get())));

    // Done last, once the names have arrived. A monitor whose atom could not be resolved is left
    // out.
    for (qsizetype i = 0; i < roots.size(); ++i) {
        if (!monitorReplies[size_t(i)])
            continue;
        for (auto each = xcb_randr_get_monitors_monitors_iterator(monitorReplies[size_t(i)].get()); each.rem;
             xcb_randr_monitor_info_next(&each)) {
            const xcb_randr_monitor_info_t* info = each.data;
            const auto name = atomNames.constFind(info->name);
            if (name != atomNames.constEnd())
                screens[i].monitors.append({*name, QRect(info->x, info->y, info->width, info->height)});
        }
    }
    return screens;
}

} // namespace

QList<RandrScreen> readRandrScreens(xcb_connection_t* connection)
{
    AtomNames names;
    return readScreens(connection, randrMinor(connection), names);
}

struct RandrScreens::Connection {
    xcb_connection_t* connection = nullptr;
    int minor = -1;
    std::uint8_t randrEvents = 0;
    AtomNames atomNames;

    // Frees `event`.
    bool tellsChange(xcb_generic_event_t* event) const
    {
        // The top bit marks an event another client sent; without it 0x96 becomes 22, a configure
        // notification. Errors have type 0 and match nothing.
        const std::uint8_t type = event->response_type & 0x7f;
        std::free(event);
        return type == XCB_CONFIGURE_NOTIFY ||
               (minor >= 0 && (type == randrEvents + XCB_RANDR_SCREEN_CHANGE_NOTIFY || type == randrEvents + XCB_RANDR_NOTIFY));
    }
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

RandrScreens::RandrScreens(const QByteArray& display) : connection_(std::make_unique<Connection>())
{
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    // xcb_connect returns an object even when it fails, and that too has to be disconnected. The
    // stored pointer stays null, which the other methods take as having no display.
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_->connection = connection;
    connection_->minor = randrMinor(connection);
    if (connection_->minor >= 0) {
        // RandR's event numbers are assigned by the server, so they are compared relative to this
        // base.
        connection_->randrEvents = xcb_get_extension_data(connection, &xcb_randr_id)->first_event;
        const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
            xcb_randr_select_input(connection, roots.data->root,
                                   XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                       XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
            // A monitor made, moved or removed is told by the root's configure notification alone.
            xcb_change_window_attributes(connection, roots.data->root, XCB_CW_EVENT_MASK, &structure);
        }
    }
    // Read after selecting, so that no change falls between the read and the first event.
    read();
    // Waiting for the replies may have pulled events off the socket into xcb's queue. The notifier
    // watches only the socket and would not fire for them, so they are taken here.
    takeEvents(false);
    notifier_ = new QSocketNotifier(xcb_get_file_descriptor(connection), QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] { readEvents(); });
}

// Defined here because destroying the unique_ptr needs the complete Connection type.
RandrScreens::~RandrScreens() = default;

RandrScreens* RandrScreens::ofApplication()
{
    // Becomes null when the application deletes the object, so a later call makes a new one
    // instead of returning a dangling pointer.
    static QPointer<RandrScreens> shared;
    if (shared)
        return shared;
    const QByteArray display = applicationDisplay();
    if (display.isEmpty())
        return nullptr;
    shared = new RandrScreens(display);
    // Ends with the application, while its event loop's notifiers still can.
    shared->setParent(qGuiApp);
    return shared;
}

QByteArray RandrScreens::applicationDisplay()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 && x11->display() ? QByteArray(XDisplayString(x11->display())) : QByteArray();
}

void RandrScreens::read()
{
    if (connection_->connection)
        screens_ = readScreens(connection_->connection, connection_->minor, connection_->atomNames);
}

bool RandrScreens::takeEvents(bool fromSocket)
{
    xcb_connection_t* connection = connection_->connection;
    if (!connection)
        return false;
    bool changed = false;
    // What the server told is read again until no change came in with the answers; a few rounds
    // at most, as each answer shows every change sent before it.
    for (int round = 0; round < 4; ++round) {
        bool told = false;
        // tellsChange() stands first because it also frees the event: with `told` first, the short
        // circuit would skip it and leak each event after the first change.
        while (xcb_generic_event_t* event = fromSocket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection))
            told = connection_->tellsChange(event) || told;
        if (!told)
            break;
        changed = true;
        read();
        // read() has just waited on the socket, so events sent before its replies are already
        // queued; later rounds look only there.
        fromSocket = false;
    }
    return changed;
}

void RandrScreens::readEvents()
{
    const bool changed = takeEvents(true);
    // A closed socket stays readable, so an enabled notifier would fire over and over.
    if (xcb_connection_has_error(connection_->connection)) {
        // The display is gone: nothing more will come.
        notifier_->setEnabled(false);
        return;
    }
    if (changed)
        changes_.onNext(rx::Unit());
}

// The notification is queued instead of sent directly, so subscribers do not run inside the
// caller's call; by then `screens_` already holds the change. Once the connection is lost, the
// last layout read is returned.
QList<RandrScreen> RandrScreens::screens()
{
    // Changes the server has sent and the event loop has not yet seen are taken first.
    if (connection_->connection && !xcb_connection_has_error(connection_->connection) && takeEvents(true))
        QMetaObject::invokeMethod(this, [this] { changes_.onNext(rx::Unit()); }, Qt::QueuedConnection);
    return screens_;
}

int RandrScreens::screenCount() const
{
    return connection_->connection ? xcb_setup_roots_length(xcb_get_setup(connection_->connection)) : 0;
}

bool RandrScreens::isConnected() const
{
    // Null means connecting failed; the error flag covers a connection that broke later.
    return connection_->connection && !xcb_connection_has_error(connection_->connection);
}

} // namespace velora::desktop
