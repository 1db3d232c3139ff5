#include "ReactiveNavigationController.h"

namespace velora {

ReactiveNavigationController::ReactiveNavigationController(ViewControllerPtr rootViewController)
    : QNNavigationController(std::move(rootViewController))
{
    // The base announces its first stack before this class exists.
    didUpdateControllers();
}

void ReactiveNavigationController::didUpdateControllers()
{
    controllersSubject_.onNext(viewControllers());
}

void ReactiveNavigationController::setIsAnimating(bool animating)
{
    isAnimatingSubject_.onNext(animating);
}

} // namespace velora
