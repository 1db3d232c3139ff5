#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace velora {

// What one screen shows: the downloaded picture (none until it is), the screen key, and
// whether it is the main screen.
struct DesktopEntry {
    std::optional<QUrl> url;
    QString screen;
    bool isMain = false;

    bool operator==(const DesktopEntry&) const = default;
};

} // namespace velora
