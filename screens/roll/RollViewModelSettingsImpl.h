#pragma once

#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelSettings.h"

namespace velora {

class RollViewModelSettingsImpl final : public RollViewModelSettings {
public:
    explicit RollViewModelSettingsImpl(const RollServices& services);

    rx::ControlProperty<RotateMode> rotateMode() const override { return rotateMode_; }
    rx::ControlProperty<RotateInterval> rotateDelay() const override { return rotateDelay_; }
    rx::ControlProperty<bool> supportAllDesktops() const override { return supportAllDesktops_; }

private:
    rx::ControlProperty<RotateMode> rotateMode_;
    rx::ControlProperty<RotateInterval> rotateDelay_;
    rx::ControlProperty<bool> supportAllDesktops_;
};

} // namespace velora
