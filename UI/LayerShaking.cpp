/*
 * Turns an angle and a delay into a keyframed rotation, wrapped in a group that also holds the
 * idle time.
 */
#include "LayerShaking.h"

#include "animation/AnimationGroup.h"
#include "animation/Engine.h"
#include "animation/KeyframeAnimation.h"
#include "animation/Property.h"
#include "kit/Layer.h"

#include <cmath>
#include <numbers>

namespace velora {

void applyShaking(kit::Layer& layer, double angle, double delay, const QString& key)
{
    if (!std::isfinite(angle) || !std::isfinite(delay))
        return;
    const double x = angle * std::numbers::pi / 180;
    auto shake = std::make_shared<animation::KeyframeAnimation>(QString::fromLatin1(animation::properties::layerRotation));
    // The swings grow, then die down, with zero between them: an angle of 8 gives -2, 4, -8, 8, -4
    // and 2 degrees.
    shake->setValues({0.0, -x / 4, 0.0, x / 2, 0.0, -x, 0.0, x, 0.0, -x / 2, 0.0, x / 4, 0.0});
    shake->setDuration(animation::Seconds(shakeDuration));
    shake->setTimingFunction(animation::TimingFunction::linear());
    auto group = std::make_shared<animation::AnimationGroup>();
    group->setAnimations({shake});
    // The group outlasts the shake by the delay: a delay of 1 makes 1.6 seconds.
    group->setDuration(animation::Seconds(shakeDuration + delay));
    animation::add(layer, key, group);
}

} // namespace velora
