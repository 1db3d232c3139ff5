#pragma once

#include <QList>
#include <QRect>
#include <QString>

namespace velora::desktop {

class Screen;

// A screen as the desktop backends see it: its key, its output name and where it sits on the
// desktop in device pixels. A plain value, so it can leave the main thread.
struct Monitor {
    QString key;
    QString name;
    QRect geometry;

    bool operator==(const Monitor&) const = default;
};

// Main thread only, as every screen read.
Monitor monitorOf(const Screen& screen);
QList<Monitor> monitors();

} // namespace velora::desktop
