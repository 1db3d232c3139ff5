#pragma once

#include "animation/Animation.h"
#include "animation/TimingFunction.h"

#include <QImage>
#include <functional>

namespace velora {

// What the desktop push service shows over the desktop while a picture changes.
class DesktopOverlay {
public:
    virtual ~DesktopOverlay() = default;

    virtual void orderFront() = 0;
    // Fades the contents to `to`; `completion` runs on the main thread when the fade has ended.
    virtual void fade(const QImage& to, animation::Seconds duration, const animation::TimingFunction& timing,
                      std::function<void()> completion) = 0;
    // Ends a fade under way at once on the picture it fades to; its completion runs now.
    virtual void finishFade() = 0;
    virtual void close() = 0;
};

} // namespace velora
