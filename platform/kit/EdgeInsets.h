#pragma once

namespace velora::kit {

// Distances in from each edge of a rectangle, in pixels.
struct EdgeInsets {
    double top = 0;
    double left = 0;
    double bottom = 0;
    double right = 0;

    bool operator==(const EdgeInsets&) const = default;
};

} // namespace velora::kit
