#pragma once

#include "rx/qt/ControlProperty.h"

#include <QString>
#include <optional>

namespace velora {

// Two-way reactive views of eight preferences. Each stream gives the value when a subscriber
// connects, then the value after every change, on the thread that made it; it is shared, and
// replays its latest value to a subscriber joining while others are connected. Values written
// into a sink are stored on the main thread. Each property is built once and then kept.
class RxPreferences {
public:
    virtual ~RxPreferences() = default;

    virtual rx::ControlProperty<std::optional<QString>> token() const = 0;
    virtual rx::ControlProperty<std::optional<QString>> version() const = 0;
    virtual rx::ControlProperty<bool> menuEnabled() const = 0;
    virtual rx::ControlProperty<bool> shouldAskToKeepMenuApp() const = 0;
    virtual rx::ControlProperty<std::optional<bool>> closeMenuApp() const = 0;
    virtual rx::ControlProperty<bool> supportAllDesktops() const = 0;
    virtual rx::ControlProperty<bool> notificationEnabled() const = 0;
    virtual rx::ControlProperty<bool> isFirstLaunch() const = 0;
};

} // namespace velora
