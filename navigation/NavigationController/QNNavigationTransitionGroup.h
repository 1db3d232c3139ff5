/*
 * Bundles several animators behind the animator interface, so a caller can start them as a single
 * step. The group passes its members one shared context that forwards their queries to the
 * caller's context and intercepts only completion. Members report there, and the last report is
 * passed on to the caller. At least one member is needed, since only a member's report triggers
 * completion.
 */
#pragma once

#include "navigation/NavigationController/QNNavigationControllerTransitioning.h"

#include <vector>

namespace velora {

// Runs several animators as one; its context completes once all members have.
class QNNavigationTransitionGroup final : public QNNavigationControllerAnimatedTransitioning {
public:
    explicit QNNavigationTransitionGroup(std::vector<AnimatorPtr> transitions) : transitions_(std::move(transitions)) {}
    static AnimatorPtr groupWithTransitions(std::vector<AnimatorPtr> transitions);

    const std::vector<AnimatorPtr>& transitions() const { return transitions_; }
    // The longest member's.
    double transitionDuration(const TransitionContextPtr& context) const override;
    void animateTransition(const TransitionContextPtr& context) override;
    void animationEnded(bool didComplete, const TransitionContextPtr& context) override;

private:
    std::vector<AnimatorPtr> transitions_;
};

// The context a group hands its members: the parent's, completed once every member has.
class QNNavigationTransitionGroupContextTransitioning final : public QNNavigationControllerContextTransitioning {
public:
    QNNavigationTransitionGroupContextTransitioning(std::vector<AnimatorPtr> transitions, TransitionContextPtr parent)
        : transitions_(std::move(transitions)), parentContext_(std::move(parent))
    {
    }

    bool isAnimated() const override { return parentContext_->isAnimated(); }
    QWidget* containerView() const override { return parentContext_->containerView(); }
    kit::ViewController* fromViewController() const override { return parentContext_->fromViewController(); }
    kit::ViewController* toViewController() const override { return parentContext_->toViewController(); }
    void completeTransition(bool didComplete) override;

private:
    // Only its size is read, as the number of reports to wait for.
    std::vector<AnimatorPtr> transitions_;
    TransitionContextPtr parentContext_;
    int completedTransitions_ = 0;
    // Counts just the reports with didComplete true; falling short of completedTransitions_ makes
    // the whole group count as unfinished.
    int finishedTransitions_ = 0;
};

} // namespace velora
