#pragma once

#include "navigation/NavigationController/QNNavigationControllerTransitioning.h"

namespace velora {

// A cross-fade: the incoming view fades in on top while the outgoing one fades out.
class QNNavigationControllerReplaceTransition final : public QNNavigationControllerAnimatedTransitioning {
public:
    double transitionDuration(const TransitionContextPtr& context) const override;
    void animateTransition(const TransitionContextPtr& context) override;
};

} // namespace velora
