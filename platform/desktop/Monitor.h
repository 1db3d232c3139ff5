#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace velora::desktop {

class Screen;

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
// The attached screens, each where RandR shows it now where RandR knows it.
QList<Monitor> monitors();

} // namespace velora::desktop
