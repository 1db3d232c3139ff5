#pragma once

#include "animation/Animation.h"
#include "animation/detail/Vector.h"

#include <functional>
#include <memory>

class QObject;

namespace velora::animation {
class Property;
}

namespace velora::animation::detail {

// The course of one run of an animation, fixed when it begins.
class Track {
public:
    virtual ~Track() = default;
    // One pass, without the way back of an autoreversing animation.
    virtual Seconds length() const = 0;
    // Puts the target where the pass stands `at` into it, from 0 to length().
    virtual void apply(QObject& target, Seconds at) const = 0;
};

// The whole run: the pass, then the same pass backwards when autoreversing.
Seconds runLength(const Track& track, bool autoreverses);
// Puts the target where the run stands `elapsed` after its begin; past the end, at its end.
void applyRun(const Track& track, bool autoreverses, QObject& target, Seconds elapsed);

// A pass over one property whose value is a function of the time into it.
class PropertyTrack final : public Track {
public:
    using Course = std::function<Vector(Seconds)>;
    PropertyTrack(const Property& property, Seconds length, Course course);

    Seconds length() const override { return length_; }
    void apply(QObject& target, Seconds at) const override;

private:
    const Property& property_;
    Seconds length_;
    Course course_;
};

} // namespace velora::animation::detail
