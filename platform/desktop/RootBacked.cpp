#include "desktop/RootBacked.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>

#include <xcb/xcb.h>

namespace velora::desktop {

void backWithRoot(unsigned long window)
{
    const auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return;
    // Qt makes its windows with no background, which the server leaves as it finds it.
    const uint32_t parentRelative = XCB_BACK_PIXMAP_PARENT_RELATIVE;
    // Checked, so that a window of another depth than the root is refused quietly.
    std::free(xcb_request_check(connection, xcb_change_window_attributes_checked(connection, xcb_window_t(window),
                                                                                  XCB_CW_BACK_PIXMAP, &parentRelative)));
}

} // namespace velora::desktop
