#include "ScreenId.h"

#include <QGuiApplication>
#include <QHash>
#include <QScreen>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <xcb/randr.h>
#include <xcb/xcb.h>

namespace velora::desktop {

namespace {

template <class Reply>
using ReplyPointer = std::unique_ptr<Reply, decltype(&std::free)>;

template <class Reply>
ReplyPointer<Reply> owned(Reply* reply)
{
    return ReplyPointer<Reply>(reply, &std::free);
}

struct RandrOutput {
    std::uint32_t id;
    // Connected and driven by a CRTC.
    bool active;
};

// Output names to outputs, per X screen (root window) of the display in screen order; no
// screens without RandR 1.3. Output names repeat across X screens (Xvfb names each "screen").
using ScreenOutputs = QList<QHash<QString, RandrOutput>>;

ScreenOutputs randrOutputs(xcb_connection_t* connection)
{
    ScreenOutputs screens;
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return screens;
    const auto version = owned(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    if (!version || (version->major_version == 1 && version->minor_version < 3))
        return screens;

    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots)) {
        QHash<QString, RandrOutput>& outputs = screens.emplace_back();
        auto resources = owned(xcb_randr_get_screen_resources_current_reply(
            connection, xcb_randr_get_screen_resources_current(connection, roots.data->root), nullptr));
        if (!resources)
            continue;
        // A server may make its outputs only once asked to look for them (Xephyr does); ids
        // must not change when another program asks first. Real hardware lists its outputs at once.
        if (xcb_randr_get_screen_resources_current_outputs_length(resources.get()) == 0) {
            auto polled = owned(xcb_randr_get_screen_resources_reply(
                connection, xcb_randr_get_screen_resources(connection, roots.data->root), nullptr));
            if (polled && xcb_randr_get_screen_resources_outputs_length(polled.get()) > 0)
                resources = owned(xcb_randr_get_screen_resources_current_reply(
                    connection, xcb_randr_get_screen_resources_current(connection, roots.data->root), nullptr));
            if (!resources)
                continue;
        }
        const xcb_randr_output_t* ids = xcb_randr_get_screen_resources_current_outputs(resources.get());
        const int count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
        for (int i = 0; i < count; ++i) {
            const auto info = owned(xcb_randr_get_output_info_reply(
                connection, xcb_randr_get_output_info(connection, ids[i], resources->config_timestamp), nullptr));
            if (!info)
                continue;
            const auto* name = reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get()));
            const bool active = info->connection == XCB_RANDR_CONNECTION_CONNECTED && info->crtc != XCB_NONE;
            outputs.insert(QString::fromUtf8(name, xcb_randr_get_output_info_name_length(info.get())), {ids[i], active});
        }
    }
    return screens;
}

xcb_connection_t* displayConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

ScreenOutputs displayOutputs()
{
    xcb_connection_t* connection = displayConnection();
    return connection ? randrOutputs(connection) : ScreenOutputs();
}

std::optional<RandrOutput> outputOf(const ScreenOutputs& outputs, int xScreen, const QString& screenName)
{
    const QHash<QString, RandrOutput> none;
    const auto& ofScreen = xScreen < outputs.size() ? outputs[xScreen] : none;
    const auto found = ofScreen.constFind(screenName);
    return found != ofScreen.constEnd() ? std::optional(*found) : std::nullopt;
}

// Output ids are unique on the display; a name is unique only on its X screen, so the name's
// hash carries the screen's number beyond the first.
std::uint32_t idOf(const ScreenOutputs& outputs, int xScreen, const QString& screenName)
{
    if (const auto output = outputOf(outputs, xScreen, screenName))
        return output->id;
    const QString name = xScreen == 0 ? screenName : screenName + QStringLiteral(" on ") + QString::number(xScreen);
    return fnv1a32(name.toUtf8());
}

std::uint32_t idFrom(const ScreenOutputs& outputs, const QScreen& screen)
{
    return idOf(outputs, xScreenNumber(screen), screen.name());
}

bool isPanelName(const QString& name)
{
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) || name.startsWith(QLatin1String("DSI"));
}

bool hasPanelConnector(xcb_connection_t* connection, xcb_randr_output_t output)
{
    static constexpr char name[] = "ConnectorType";
    const auto atom = owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const auto property = owned(xcb_randr_get_output_property_reply(
        connection, xcb_randr_get_output_property(connection, output, atom->atom, XCB_ATOM_ATOM, 0, 1, 0, 0), nullptr));
    if (!property || property->format != 32 || xcb_randr_get_output_property_data_length(property.get()) < 4)
        return false;
    xcb_atom_t value;
    std::memcpy(&value, xcb_randr_get_output_property_data(property.get()), sizeof(value));
    const auto valueName = owned(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr));
    if (!valueName)
        return false;
    return QByteArrayView(xcb_get_atom_name_name(valueName.get()), xcb_get_atom_name_name_length(valueName.get())) == "Panel";
}

} // namespace

OutputState outputState(const QScreen& screen)
{
    OutputState state;
    state.isBuiltIn = isPanelName(screen.name());
    const auto found = outputOf(displayOutputs(), xScreenNumber(screen), screen.name());
    if (!found)
        return state;
    state.isActive = found->active;
    state.isBuiltIn = state.isBuiltIn || hasPanelConnector(displayConnection(), found->id);
    return state;
}

int xScreenNumber(const QScreen& screen)
{
    xcb_connection_t* connection = displayConnection();
    if (!connection || xcb_setup_roots_length(xcb_get_setup(connection)) < 2)
        return 0;
    // Qt says nothing of a screen's root in public: a window made on the screen, never shown,
    // learns it from the server. Remembered per screen, for a screen never changes its root.
    static QHash<const QScreen*, int> known;
    if (const auto found = known.constFind(&screen); found != known.constEnd())
        return *found;
    QWindow probe;
    probe.setScreen(const_cast<QScreen*>(&screen));
    probe.create();
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(probe.winId())), nullptr));
    int number = 0;
    if (tree) {
        int index = 0;
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots), ++index)
            if (roots.data->root == tree->root)
                number = index;
    }
    known.insert(&screen, number);
    QObject::connect(&screen, &QObject::destroyed, qGuiApp, [&screen] { known.remove(&screen); });
    return number;
}

QList<Monitor> randrMonitors(xcb_connection_t* connection)
{
    QList<Monitor> monitors;
    const ScreenOutputs outputs = randrOutputs(connection);
    const auto version = owned(xcb_randr_query_version_reply(
        connection, xcb_randr_query_version(connection, XCB_RANDR_MAJOR_VERSION, XCB_RANDR_MINOR_VERSION), nullptr));
    if (outputs.isEmpty() || !version || (version->major_version == 1 && version->minor_version < 5))
        return monitors;
    int xScreen = 0;
    for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots), ++xScreen) {
        const auto reply = owned(xcb_randr_get_monitors_reply(
            connection, xcb_randr_get_monitors(connection, roots.data->root, 1), nullptr));
        if (!reply)
            continue;
        for (auto each = xcb_randr_get_monitors_monitors_iterator(reply.get()); each.rem; xcb_randr_monitor_info_next(&each)) {
            const xcb_randr_monitor_info_t* info = each.data;
            const auto atom = owned(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, info->name), nullptr));
            if (!atom)
                continue;
            // Qt names each screen after its monitor, so the key follows as screenId() makes it.
            const QString name = QString::fromUtf8(xcb_get_atom_name_name(atom.get()), xcb_get_atom_name_name_length(atom.get()));
            monitors.append({displayNumber(idOf(outputs, xScreen, name)), name,
                             QRect(info->x, info->y, info->width, info->height), xScreen});
        }
    }
    return monitors;
}

QList<Monitor> randrMonitors()
{
    xcb_connection_t* connection = displayConnection();
    return connection ? randrMonitors(connection) : QList<Monitor>();
}

std::uint32_t fnv1a32(QByteArrayView bytes)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : bytes) {
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t screenId(const QScreen& screen)
{
    return idFrom(displayOutputs(), screen);
}

QList<std::uint32_t> screenIds(const QList<QScreen*>& screens)
{
    const auto outputs = screens.isEmpty() ? ScreenOutputs() : displayOutputs();
    QList<std::uint32_t> ids;
    ids.reserve(screens.size());
    for (const QScreen* screen : screens)
        ids.append(idFrom(outputs, *screen));
    return ids;
}

} // namespace velora::desktop
