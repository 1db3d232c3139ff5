#pragma once

#include "navigation/NavigationController/QNNavigationController.h"
#include "rx/BehaviorSubject.h"
#include "rx/Observable.h"

namespace velora {

// The stack navigation controller with its stack and its running transitions as streams.
class ReactiveNavigationController final : public QNNavigationController {
    Q_OBJECT
public:
    explicit ReactiveNavigationController(ViewControllerPtr rootViewController = nullptr);

    // The stack now, then after every change.
    rx::Observable<std::vector<ViewControllerPtr>> controllers() const { return controllersSubject_.asObservable(); }
    // False when idle, then true and false around each transition.
    rx::Observable<bool> isAnimating() const { return isAnimatingSubject_.asObservable(); }

protected:
    void didUpdateControllers() override;
    void setIsAnimating(bool animating) override;

private:
    rx::BehaviorSubject<std::vector<ViewControllerPtr>> controllersSubject_{{}};
    rx::BehaviorSubject<bool> isAnimatingSubject_{false};
};

} // namespace velora
