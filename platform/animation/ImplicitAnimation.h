#pragma once

#include "animation/Animation.h"
#include "animation/TimingFunction.h"

#include <QPointF>
#include <QRect>
#include <functional>

class QWidget;

namespace velora::animation {

// How the animations of a group run; the changes of the group set it.
struct GroupContext {
    Seconds duration{0.25};
    TimingFunction timingFunction = TimingFunction::easeInOut();
    // Frames that our own layouts set during the group animate too.
    bool allowsImplicitAnimation = false;
};

// Runs `changes` at once with a fresh context. Animations that animator() starts inside take
// the context's duration and timing as they are at that moment; the completion runs on the main
// thread once every one of them has ended (finished or not), after the changes in any case.
// Groups nest; an inner group's animations count for it alone.
void runAnimationGroup(const std::function<void(GroupContext&)>& changes, std::function<void()> completion = {});

// The context of the group whose changes run now, none outside a group.
GroupContext* currentGroupContext();

// Animated setters of a view or window: inside a group as it says, else over 0.25 s. Setting
// again replaces the running animation of the same property, from where it got to.
class ViewAnimator {
public:
    explicit ViewAnimator(QWidget& view) : view_(view) {}
    // In the parent's coordinates for a view, global ones for a window (its outer frame).
    void setFrame(const QRect& frame);
    void setAlphaValue(double alpha);
    // The bounds origin of a kit::ClipView, which scrolls its document.
    void setBoundsOrigin(const QPointF& origin);

private:
    QWidget& view_;
};

inline ViewAnimator animator(QWidget& view)
{
    return ViewAnimator(view);
}

// Lays out `root` now (kit::layoutSubtreeIfNeeded); inside a group that allows implicit
// animation the frames that change animate.
void animateLayout(QWidget& root);

} // namespace velora::animation
