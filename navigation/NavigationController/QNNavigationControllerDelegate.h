#pragma once

#include "navigation/NavigationController/QNNavigationControllerTransitioning.h"

namespace velora {

class QNNavigationController;

enum class QNNavigationControllerOperation { push = 0, pop = 1, replace = 2 };

// Told around each transition; may choose its animator. Every method is optional.
class QNNavigationControllerDelegate {
public:
    virtual ~QNNavigationControllerDelegate() = default;
    virtual void willShowViewController(QNNavigationController&, kit::ViewController&, bool) {}
    virtual void didShowViewController(QNNavigationController&, kit::ViewController&, bool) {}
    // None for the default.
    virtual AnimatorPtr animationControllerForOperation(QNNavigationController&, QNNavigationControllerOperation,
                                                        kit::ViewController*, kit::ViewController&)
    {
        return nullptr;
    }
};

// An outgoing view controller that brings its own animator; asked before the delegate.
class QNNavigationControllerAnimatorSource {
public:
    virtual ~QNNavigationControllerAnimatorSource() = default;
    virtual AnimatorPtr animationControllerForOperation(QNNavigationController&, QNNavigationControllerOperation,
                                                        kit::ViewController& to) = 0;
};

} // namespace velora
