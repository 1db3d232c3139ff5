#pragma once

#include <functional>
#include <memory>

class QWidget;

namespace velora {

namespace kit {
class ViewController;
}

// What an animator of a navigation step reads and how it reports the end.
class QNNavigationControllerContextTransitioning {
public:
    virtual ~QNNavigationControllerContextTransitioning() = default;
    virtual bool isAnimated() const = 0;
    virtual QWidget* containerView() const = 0;
    // None at the first appearance.
    virtual kit::ViewController* fromViewController() const = 0;
    virtual kit::ViewController* toViewController() const = 0;
    // Called once by the animator when it has finished.
    virtual void completeTransition(bool didComplete) = 0;
};

using TransitionContextPtr = std::shared_ptr<QNNavigationControllerContextTransitioning>;

// Moves the incoming view into the container and the outgoing one out.
class QNNavigationControllerAnimatedTransitioning {
public:
    virtual ~QNNavigationControllerAnimatedTransitioning() = default;
    virtual double transitionDuration(const TransitionContextPtr& context) const = 0;
    virtual void animateTransition(const TransitionContextPtr& context) = 0;
    // After the outgoing view has left the container.
    virtual void animationEnded(bool, const TransitionContextPtr&) {}
};

using AnimatorPtr = std::shared_ptr<QNNavigationControllerAnimatedTransitioning>;

} // namespace velora
