#pragma once

#include "animation/Animation.h"

#include <optional>
#include <vector>

namespace velora::animation {

// Runs several animations on one target as one: each member begins its own delay after the
// group does, and the group ends after `duration`, cutting short a member still running.
// When the group ends, its members' completions run with the group's flag, then its own.
class AnimationGroup final : public Animation {
public:
    const std::vector<std::shared_ptr<Animation>>& animations() const { return animations_; }
    void setAnimations(std::vector<std::shared_ptr<Animation>> animations) { animations_ = std::move(animations); }
    // Unset, the group lasts until its last member has ended.
    const std::optional<Seconds>& duration() const { return duration_; }
    void setDuration(std::optional<Seconds> duration) { duration_ = duration; }

private:
    void checkTarget(const QObject& target) const override;
    std::unique_ptr<detail::Track> begin(QObject& target) const override;
    void complete(bool finished) const override;

    std::vector<std::shared_ptr<Animation>> animations_;
    std::optional<Seconds> duration_;
};

} // namespace velora::animation
