#include "desktop/Monitor.h"

#include "desktop/RandrScreens.h"
#include "desktop/Screen.h"
#include "desktop/ScreenId.h"

#include <QtMath>

namespace velora::desktop {

Monitor monitorOf(const Screen& screen)
{
    const QRect frame = screen.frame();
    const double scale = screen.backingScaleFactor();
    const QRect pixels(qRound(frame.x() * scale), qRound(frame.y() * scale), qRound(frame.width() * scale),
                       qRound(frame.height() * scale));
    return {screen.displayNumber(), screen.name(), pixels, screen.qscreen() ? xScreenNumber(*screen.qscreen()) : 0};
}

QList<Monitor> monitors()
{
    // Qt may not have seen a mode changed in place yet; RandR says where each monitor is now.
    const QList<Monitor> now = randrMonitors();
    QList<Monitor> result;
    for (const Screen& screen : Screen::screens()) {
        Monitor monitor = monitorOf(screen);
        for (const Monitor& current : now)
            if (current.key == monitor.key && current.xScreen == monitor.xScreen)
                monitor.geometry = current.geometry;
        result.append(monitor);
    }
    return result;
}

QList<Monitor> randrMonitors(const QList<RandrScreen>& screens)
{
    QList<Monitor> monitors;
    for (qsizetype xScreen = 0; xScreen < screens.size(); ++xScreen)
        for (const RandrScreen::Monitor& monitor : screens[xScreen].monitors)
            // Qt names each screen after its monitor, so the key follows as screenId() makes it.
            monitors.append({displayNumber(screenId(screens, int(xScreen), monitor.name)), monitor.name,
                             monitor.geometry, int(xScreen)});
    return monitors;
}

QList<Monitor> randrMonitors(xcb_connection_t* connection)
{
    return randrMonitors(readRandrScreens(connection));
}

QList<Monitor> randrMonitors()
{
    RandrScreens* screens = RandrScreens::ofApplication();
    return screens ? randrMonitors(screens->screens()) : QList<Monitor>();
}

} // namespace velora::desktop
