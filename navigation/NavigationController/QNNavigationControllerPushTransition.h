#pragma once

#include "navigation/NavigationController/QNNavigationControllerTransitioning.h"

namespace velora {

// A horizontal slide by one container width: from the right for a push, from the left for a pop.
class QNNavigationControllerPushTransition final : public QNNavigationControllerAnimatedTransitioning {
public:
    explicit QNNavigationControllerPushTransition(bool push) : push_(push) {}
    static AnimatorPtr transitionWithPush(bool push);

    bool push() const { return push_; }
    double transitionDuration(const TransitionContextPtr& context) const override;
    void animateTransition(const TransitionContextPtr& context) override;

private:
    bool push_;
};

} // namespace velora
