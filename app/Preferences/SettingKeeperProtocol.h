#pragma once

#include "Model/PlayerMode.h"
#include "Model/PlayerStatus.h"
#include "Model/RotateMode.h"

namespace velora {

// The wallpaper player's four settings, kept across launches. A missing, mistyped or
// unreadable stored value reads as the setting's default; nothing here fails.
class SettingKeeperProtocol {
public:
    virtual ~SettingKeeperProtocol() = default;

    virtual RotateMode rotateMode() const = 0;
    virtual void setRotateMode(const RotateMode& mode) = 0;
    // Seconds; a stored value of 0 or less reads as the default interval.
    virtual double rotateInterval() const = 0;
    virtual void setRotateInterval(double seconds) = 0;
    virtual PlayerStatus playerStatus() const = 0;
    virtual void setPlayerStatus(const PlayerStatus& status) = 0;
    virtual PlayerMode playerMode() const = 0;
    virtual void setPlayerMode(const PlayerMode& mode) = 0;
};

} // namespace velora
