/*
 * Folds the tracks of several animations into one, so the engine sees a single run. The group's
 * begin() starts all members' tracks at once, and apply() then shifts the group's time by each
 * member's delay.
 */
#include "animation/AnimationGroup.h"

#include "animation/detail/Track.h"

#include <algorithm>

namespace velora::animation {

namespace {

class GroupTrack final : public detail::Track {
public:
    struct Member {
        std::unique_ptr<detail::Track> track;
        Seconds delay;
        bool autoreverses;
    };

    GroupTrack(std::vector<Member> members, std::optional<Seconds> duration) : members_(std::move(members))
    {
        length_ = duration.value_or(Seconds::zero());
        if (!duration) {
            // A member with a delay of 0.5 s and a run of 1 s makes the group last at least 1.5 s.
            for (const auto& member : members_)
                length_ = std::max(length_, member.delay + detail::runLength(*member.track, member.autoreverses));
        }
    }

    Seconds length() const override { return length_; }

    void apply(QObject& target, Seconds at) const override
    {
        // Members apply in order, so where two drive the same property the later one wins.
        for (const auto& member : members_) {
            if (at >= member.delay)
                detail::applyRun(*member.track, member.autoreverses, target, at - member.delay);
        }
    }

private:
    std::vector<Member> members_;
    Seconds length_;
};

} // namespace

void AnimationGroup::checkTarget(const QObject& target) const
{
    for (const auto& animation : animations_)
        animation->checkTarget(target);
}

std::unique_ptr<detail::Track> AnimationGroup::begin(QObject& target) const
{
    std::vector<GroupTrack::Member> members;
    // A delayed member also reads its start value now, not when its delay is over.
    for (const auto& animation : animations_)
        members.push_back({animation->begin(target), animation->delay(), animation->autoreverses()});
    return std::make_unique<GroupTrack>(std::move(members), duration_);
}

void AnimationGroup::complete(bool finished) const
{
    // A nested group passes the flag on to its own members in turn.
    for (const auto& animation : animations_)
        animation->complete(finished);
    Animation::complete(finished);
}

} // namespace velora::animation
