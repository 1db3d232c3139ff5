#pragma once

#include "desktop/Monitor.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

namespace velora::desktop {

// What one X screen looks like: the root's size and its monitors.
struct RootLayout {
    QSize root;
    QList<Monitor> monitors;
    bool operator==(const RootLayout&) const = default;
};

// Which monitor of an X screen shows which file, and the pixmap that carries them, painted for a
// root of `root` with each monitor's picture filled into its area then (none in a record written
// before areas were kept). Kept in the data folder, one file for each X screen.
struct RootRecord {
    unsigned long pixmap = 0;
    QJsonObject screens;
    QSize root;
    QHash<QString, QRect> areas;

    // None where no record is kept or it names no pixmap.
    static std::optional<RootRecord> read(int xScreen);
    bool write(int xScreen) const;
    // Whether each monitor of `now` that has a picture shows it filled into its area as it is.
    bool fits(const RootLayout& now) const;

    // "currentPicture.json" in the data folder, "currentPicture-<number>.json" for the X screens
    // beyond the first.
    static QString path(int xScreen);
};

} // namespace velora::desktop
