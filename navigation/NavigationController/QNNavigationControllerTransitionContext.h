#pragma once

#include "navigation/NavigationController/QNNavigationControllerTransitioning.h"

#include <QPointer>
#include <QWidget>

namespace velora {

// The context the navigation controller makes for each step; it refers to nothing it owns.
class QNNavigationControllerTransitionContext final : public QNNavigationControllerContextTransitioning {
public:
    bool isAnimated() const override { return animated; }
    QWidget* containerView() const override { return container; }
    kit::ViewController* fromViewController() const override { return from.lock().get(); }
    kit::ViewController* toViewController() const override { return to.lock().get(); }
    // Calls the completion when one is set.
    void completeTransition(bool didComplete) override;

    bool animated = false;
    QPointer<QWidget> container;
    std::weak_ptr<kit::ViewController> from;
    std::weak_ptr<kit::ViewController> to;
    std::function<void(bool)> completion;
};

} // namespace velora
