#pragma once

#include <QString>

namespace velora {

namespace kit {
class Layer;
}

inline constexpr double shakeDuration = 0.6;

// Shakes `layer` once about its centre, `angle` degrees at the widest swing, then idles for
// `delay` seconds, as one animation group under `key` (replacing what ran under it). A
// non-finite angle or delay adds nothing.
void applyShaking(kit::Layer& layer, double angle, double delay, const QString& key);

} // namespace velora
