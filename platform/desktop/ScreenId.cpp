/*
 * Matches a QScreen with the RandR output behind it, to give it an id and tell whether it is
 * active or built in. The path goes from the screen to the number of its X screen, then by its
 * name into the outputs that RandrScreens holds for that number. Where this finds nothing, the id
 * is a hash of the name and the state keeps its defaults. The server is asked only for the
 * connector type and, on displays with several X screens, for the root a screen belongs to.
 */
#include "ScreenId.h"
#include "XcbReply.h"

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

// Null without an application or on a platform other than X11; callers check this or have found an
// output first.
xcb_connection_t* displayConnection()
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

QList<RandrScreen> displayScreens()
{
    RandrScreens* screens = RandrScreens::ofApplication();
    return screens ? screens->screens() : QList<RandrScreen>();
}

std::optional<RandrScreen::Output> outputOf(const QList<RandrScreen>& screens, int xScreen, const QString& screenName)
{
    if (xScreen < 0 || xScreen >= screens.size())
        return std::nullopt;
    const auto& outputs = screens[xScreen].outputs;
    const auto found = outputs.constFind(screenName);
    return found != outputs.constEnd() ? std::optional(*found) : std::nullopt;
}

std::uint32_t idFrom(const QList<RandrScreen>& screens, const QScreen& screen)
{
    return screenId(screens, xScreenNumber(screen), screen.name());
}

// "eDP-1" and "LVDS-1" match; "DP-1" and "HDMI-1" do not. Case counts.
bool isPanelName(const QString& name)
{
    return name.startsWith(QLatin1String("eDP")) || name.startsWith(QLatin1String("LVDS")) || name.startsWith(QLatin1String("DSI"));
}

bool hasPanelConnector(xcb_connection_t* connection, xcb_randr_output_t output)
{
    static constexpr char name[] = "ConnectorType";
    // The 1 asks only for an atom that exists already: where no one has made it, no output can
    // carry the property. The length leaves out the closing zero byte.
    const auto atom = owned(xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, sizeof(name) - 1, name), nullptr));
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    // Asks for one 32-bit unit of type ATOM from the start, without deleting the property or
    // reading its pending value.
    const auto property = owned(xcb_randr_get_output_property_reply(
        connection, xcb_randr_get_output_property(connection, output, atom->atom, XCB_ATOM_ATOM, 0, 1, 0, 0), nullptr));
    // A property that is absent or of another type has no usable value in its reply, so format and
    // length are checked before four bytes are copied.
    if (!property || property->format != 32 || xcb_randr_get_output_property_data_length(property.get()) < 4)
        return false;
    xcb_atom_t value;
    std::memcpy(&value, xcb_randr_get_output_property_data(property.get()), sizeof(value));
    const auto valueName = owned(xcb_get_atom_name_reply(connection, xcb_get_atom_name(connection, value), nullptr));
    if (!valueName)
        return false;
    // The name in the reply has no closing zero byte, so its length must be passed along.
    return QByteArrayView(xcb_get_atom_name_name(valueName.get()), xcb_get_atom_name_name_length(valueName.get())) == "Panel";
}

} // namespace

OutputState outputState(const QScreen& screen)
{
    OutputState state;
    state.isBuiltIn = isPanelName(screen.name());
    const auto found = outputOf(displayScreens(), xScreenNumber(screen), screen.name());
    if (!found)
        return state;
    state.isActive = found->active;
    // The name is tried first, as the connector costs three round trips; a panel known by its name
    // skips them.
    state.isBuiltIn = state.isBuiltIn || hasPanelConnector(displayConnection(), found->id);
    return state;
}

int xScreenNumber(const QScreen& screen)
{
    xcb_connection_t* connection = displayConnection();
    // With a single root the answer is known, and no probe window is needed.
    if (!connection || xcb_setup_roots_length(xcb_get_setup(connection)) < 2)
        return 0;
    // Qt says nothing of a screen's root in public: a window made on the screen, never shown,
    // learns it from the server. Remembered per screen, for a screen never changes its root.
    static QHash<const QScreen*, int> known;
    if (const auto found = known.constFind(&screen); found != known.constEnd())
        return *found;
    QWindow probe;
    probe.setScreen(const_cast<QScreen*>(&screen));
    // Creates the native window without showing it, which is enough for the server to report the
    // root it lies under.
    probe.create();
    const auto tree = owned(xcb_query_tree_reply(connection, xcb_query_tree(connection, xcb_window_t(probe.winId())), nullptr));
    int number = 0;
    if (tree) {
        int index = 0;
        // The position in the setup's list of roots is the X screen number: a match on the second
        // root gives 1.
        for (auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection)); roots.rem; xcb_screen_next(&roots), ++index)
            if (roots.data->root == tree->root)
                number = index;
    }
    known.insert(&screen, number);
    // The key is an address, which a later QScreen may be given again, so the entry must go with
    // the screen.
    QObject::connect(&screen, &QObject::destroyed, qGuiApp, [&screen] { known.remove(&screen); });
    return number;
}

// Output ids are unique on the display; a name is unique only on its X screen, so the name's
// hash carries the screen's number beyond the first.
std::uint32_t screenId(const QList<RandrScreen>& screens, int xScreen, const QString& name)
{
    // A listed output gives its own id. Otherwise "DP-1" is hashed as it is on X screen 0 and as
    // "DP-1 on 1" on X screen 1, which keeps the two apart.
    if (const auto output = outputOf(screens, xScreen, name))
        return output->id;
    const QString hashed = xScreen == 0 ? name : name + QStringLiteral(" on ") + QString::number(xScreen);
    return fnv1a32(hashed.toUtf8());
}

std::uint32_t fnv1a32(QByteArrayView bytes)
{
    std::uint32_t hash = 2166136261u;
    for (const char byte : bytes) {
        // The cast keeps bytes above 127, common in UTF-8, from being sign-extended into the upper
        // bits. The product wraps modulo 2^32, as the hash intends: the single byte "a" gives
        // 0xE40C292C.
        hash ^= static_cast<std::uint8_t>(byte);
        hash *= 16777619u;
    }
    return hash;
}

std::uint32_t screenId(const QScreen& screen)
{
    return idFrom(displayScreens(), screen);
}

QList<std::uint32_t> screenIds(const QList<QScreen*>& screens)
{
    // One list serves all the screens, so their ids come from the same state of RandR.
    const auto outputs = screens.isEmpty() ? QList<RandrScreen>() : displayScreens();
    QList<std::uint32_t> ids;
    ids.reserve(screens.size());
    for (const QScreen* screen : screens)
        ids.append(idFrom(outputs, *screen));
    return ids;
}

} // namespace velora::desktop
