/*
 * Folds the time elapsed in a run into a place within one pass and writes the property's value
 * there.
 */
#include "animation/detail/Track.h"

#include "animation/Property.h"

#include <algorithm>

namespace velora::animation::detail {

Seconds runLength(const Track& track, bool autoreverses)
{
    return autoreverses ? 2 * track.length() : track.length();
}

void applyRun(const Track& track, bool autoreverses, QObject& target, Seconds elapsed)
{
    const Seconds length = track.length();
    const Seconds at = std::clamp(elapsed, Seconds::zero(), runLength(track, autoreverses));
    // With an autoreversing pass of 2 s, 3 s elapsed gives 2 * 2 - 3 = 1 s, on the way back.
    track.apply(target, at <= length ? at : 2 * length - at);
}

// Keeps a reference, so the property must outlive the track.
PropertyTrack::PropertyTrack(const Property& property, Seconds length, Course course)
    : property_(property), length_(length), course_(std::move(course))
{
}

void PropertyTrack::apply(QObject& target, Seconds at) const
{
    property_.write(target, toValue(property_.kind(), course_(at)));
}

} // namespace velora::animation::detail
