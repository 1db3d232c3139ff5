#pragma once

#include "desktop/RootRecord.h"

#include <QHash>
#include <optional>

namespace velora::desktop {

struct PreparedPixmap;

// The root pixmaps' lifetime. A committed pixmap is named on the root and left to the server, so
// it outlives the process. A program that read the root's property just before a change (a
// pseudo-transparent terminal) may still draw from the pixmap it named, so the one a change
// replaces is freed a change later, or as this goes; those the root still names stay.
class RootPixmaps {
public:
    RootPixmaps() = default;
    ~RootPixmaps();
    RootPixmaps(const RootPixmaps&) = delete;
    RootPixmaps& operator=(const RootPixmaps&) = delete;

    // Names `prepared`'s pixmap on its root and records it; none where a refit finds the root
    // changed since it was prepared.
    std::optional<RootRecord> commit(PreparedPixmap& prepared);
    // The same without a place to hold the replaced pixmap, which is freed at once.
    static std::optional<RootRecord> commitAlone(PreparedPixmap& prepared);

private:
    // `heldBack` keeps the pixmap this replaces for one change more, and gives up the one it kept.
    static std::optional<RootRecord> commit(PreparedPixmap& prepared, unsigned long* heldBack);

    // Per X screen, the pixmap the last change replaced.
    QHash<int, unsigned long> heldBack_;
};

} // namespace velora::desktop
