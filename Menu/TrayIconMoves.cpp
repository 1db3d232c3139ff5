/*
 * Listens, through a Qt native event filter, for X11 notices about the icon's window and the
 * windows that hold it. The constructor finds the icon once, subscribes to its holders and
 * installs the filter; each matching notice then runs the callback, and one about a reparented or
 * destroyed window first rebuilds the list of holders. holders_ names the windows subscribed to at
 * present: watchHolders fills it and stopWatching empties it. While icon_ is 0 no filter is
 * installed, and the destructor has nothing to undo.
 */
#include "TrayIconMoves.h"

#include <QApplication>
#include <QWidget>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace velora {

namespace {

// Qt's own window for an icon in an XEmbed tray, 0 without one.
std::uint32_t embeddedIconWindow()
{
    // The class is private to Qt, so it is found by name. The created flag is tested first because
    // winId() would otherwise create a native window.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->inherits("QSystemTrayIconSys") && widget->testAttribute(Qt::WA_WState_Created))
            return std::uint32_t(widget->winId());
    return 0;
}

xcb_connection_t* qtConnection()
{
    // nativeInterface gives null when Qt runs on another platform than X11.
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

} // namespace

// connection_ is declared before icon_, so it is already set when icon_'s initialiser tests it.
TrayIconMoves::TrayIconMoves(std::function<void()> moved)
    : connection_(qtConnection()), icon_(connection_ ? embeddedIconWindow() : 0), moved_(std::move(moved))
{
    if (!icon_)
        return;
    watchHolders();
    QCoreApplication::instance()->installNativeEventFilter(this);
}

TrayIconMoves::~TrayIconMoves()
{
    if (!icon_)
        return;
    QCoreApplication::instance()->removeNativeEventFilter(this);
    stopWatching();
}

void TrayIconMoves::stopWatching()
{
    // The icon's own window keeps the notices Qt asked for; the holders are the tray's.
    // A holder the tray destroyed meanwhile answers with an error, which is dropped unread.
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    // The checked form keeps a possible error out of the event queue that Qt reads, and discarding
    // the reply avoids waiting for it.
    for (const std::uint32_t window : holders_)
        xcb_discard_reply(connection_,
                          xcb_change_window_attributes_checked(connection_, window, XCB_CW_EVENT_MASK, &none).sequence);
    holders_.clear();
    xcb_flush(connection_);
}

void TrayIconMoves::watchHolders()
{
    // Old holders may no longer hold the icon, so their notices are given up before the walk
    // starts afresh.
    stopWatching();
    const std::uint32_t structure = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    std::uint32_t window = icon_;
    // Climbs one parent at a time: for an icon in A, with A in B and B in the root, holders_ ends
    // as A, B.
    for (;;) {
        // Each level costs a blocking round trip. A null reply ends the walk and keeps the holders
        // found so far.
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, window), nullptr);
        if (!tree)
            break;
        const std::uint32_t parent = tree->parent;
        const std::uint32_t root = tree->root;
        std::free(tree);
        // The root's notices are Qt's to choose: a screen's change comes from RandR.
        if (parent == XCB_WINDOW_NONE || parent == root)
            break;
        xcb_discard_reply(connection_,
                          xcb_change_window_attributes_checked(connection_, parent, XCB_CW_EVENT_MASK, &structure).sequence);
        holders_.push_back(parent);
        window = parent;
    }
    xcb_flush(connection_);
}

bool TrayIconMoves::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    std::uint32_t window = XCB_WINDOW_NONE;
    bool holdersChanged = false;
    // The top bit marks an event sent by another client; masking it lets such events count as
    // well.
    switch (event->response_type & ~0x80) {
    case XCB_CONFIGURE_NOTIFY:
        window = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window;
        break;
    case XCB_REPARENT_NOTIFY:
        window = reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window;
        holdersChanged = true;
        break;
    case XCB_DESTROY_NOTIFY:
        window = reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window;
        holdersChanged = true;
        break;
    default:
        return false;
    }
    // The filter sees the notices of the program's other windows too; those are left alone.
    if (window != icon_ && std::find(holders_.begin(), holders_.end(), window) == holders_.end())
        return false;
    if (holdersChanged) {
        // A destroyed holder takes no more requests.
        holders_.erase(std::remove(holders_.begin(), holders_.end(), window), holders_.end());
        watchHolders();
    }
    moved_();
    // False lets Qt go on to process the event itself.
    return false;
}

} // namespace velora
