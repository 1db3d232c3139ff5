#pragma once

#include "Model/RotateInterval.h"
#include "Model/RotateMode.h"
#include "rx/qt/ControlProperty.h"

#include <optional>

namespace velora {

// The settings panel's three settings, each read from and written straight to its owner: the
// player's mode and interval, and the all-workspaces preference.
class RollViewModelSettings {
public:
    virtual ~RollViewModelSettings() = default;
    virtual rx::ControlProperty<RotateMode> rotateMode() const = 0;
    virtual rx::ControlProperty<RotateInterval> rotateDelay() const = 0;
    virtual rx::ControlProperty<bool> supportAllDesktops() const = 0;
};

// The interval a slider position rests on: the floor of 0 to 5 names the interval of that
// index, 7 the last one; anything else (6 up to 7, outside 0 to 7, not a number) none.
std::optional<RotateInterval> rotateIntervalFromValue(double value);

// Where the slider rests for an interval: its index times 7/6.
double sliderValueOf(const RotateInterval& interval);

} // namespace velora
