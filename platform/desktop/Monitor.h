#pragma once

#include <QList>
#include <QRect>
#include <QString>

struct xcb_connection_t;

namespace velora::desktop {

class Screen;
struct RandrScreen;

// A screen as the desktop backends see it: its key, its output name, where it sits on the
// desktop in device pixels, and the X screen whose root shows it (its geometry is on that root).
// A plain value, so it can leave the main thread.
struct Monitor {
    QString key;
    QString name;
    QRect geometry;
    int xScreen = 0;

    bool operator==(const Monitor&) const = default;
};

// Main thread only, as every screen read.
Monitor monitorOf(const Screen& screen);
// The attached screens, each where RandR shows it now where RandR knows it. RandR is read once
// for each change it reports, so a call costs no round trip.
QList<Monitor> monitors();

// The monitors RandR 1.5 lists on every X screen of `connection` as they are now, keyed as
// screenId() keys the screen Qt makes of each; none without RandR 1.5. Asks the server.
QList<Monitor> randrMonitors(xcb_connection_t* connection);
// Those of the application's display, as RandR last told them. Main thread only.
QList<Monitor> randrMonitors();
// The monitors of `screens`, keyed so.
QList<Monitor> randrMonitors(const QList<RandrScreen>& screens);

} // namespace velora::desktop
