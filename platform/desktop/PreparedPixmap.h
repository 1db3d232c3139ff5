#pragma once

#include "desktop/Monitor.h"
#include "desktop/RootDisplay.h"

#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

namespace velora::desktop {

// A new root pixmap with the picture in place, on the connection that will leave it to the server.
// A refit paints every monitor of the root anew from the record, which it leaves as it is but for
// the areas, those of `areas`.
struct PreparedPixmap {
    RootDisplay display;
    unsigned long pixmap = 0;
    unsigned long copiedFrom = 0;
    QRect area;
    QSize rootSize;
    Monitor monitor;
    QString file;
    bool refit = false;
    QHash<QString, QRect> areas;
};

} // namespace velora::desktop
