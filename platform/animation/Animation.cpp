/*
 * Looks a property up by name once, at construction, and checks targets through it; a completion
 * left unset is skipped.
 */
#include "animation/Animation.h"

#include "animation/Property.h"
#include "animation/detail/Track.h"

namespace velora::animation {

void Animation::complete(bool finished) const
{
    if (completion_)
        completion_(finished);
}

PropertyAnimation::PropertyAnimation(const QString& property) : property_(Property::named(property))
{
}

void PropertyAnimation::checkTarget(const QObject& target) const
{
    property_.checkTarget(target);
}

} // namespace velora::animation
