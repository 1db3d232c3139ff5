#pragma once

#include "kit/ViewController.h"
#include "navigation/NavigationController/QNNavigationControllerDelegate.h"
#include "navigation/NavigationController/QNNavigationControllerView.h"

#include <QPointer>
#include <map>
#include <memory>
#include <vector>

namespace velora {

using ViewControllerPtr = std::shared_ptr<kit::ViewController>;

// Shows one controller of a stack at a time and moves between them with a transition, keeping
// the child-controller hierarchy in step with the stack. Main thread only.
class QNNavigationController : public kit::ViewController, private QNNavigationControllerViewDelegate {
    Q_OBJECT
public:
    // Without a root, a placeholder controller with an empty view.
    explicit QNNavigationController(ViewControllerPtr rootViewController = nullptr);
    ~QNNavigationController() override;

    QNNavigationControllerView* navigationView() const { return navigationView_; }
    bool isViewCreated() const { return viewCreated_; }
    bool canNavigate() const { return canNavigate_; }
    const ViewControllerPtr& rootViewController() const { return stack_.front(); }
    const ViewControllerPtr& topViewController() const { return stack_.back(); }
    std::vector<ViewControllerPtr> viewControllers() const { return stack_; }

    std::shared_ptr<QNNavigationControllerDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<QNNavigationControllerDelegate> delegate) { delegate_ = std::move(delegate); }

    void setViewControllers(std::vector<ViewControllerPtr> list, bool animated = false);
    // Does not wait for a running transition: the next one starts at once.
    void setViewControllers(std::vector<ViewControllerPtr> list, QNNavigationControllerOperation operation,
                            bool shouldBecomeFirstResponder, bool animated);
    void pushViewController(ViewControllerPtr controller, bool animated);
    ViewControllerPtr popViewControllerAnimated(bool animated);
    // None while a transition runs.
    std::optional<std::vector<ViewControllerPtr>> popToRootViewControllerAnimated(bool animated);
    std::optional<std::vector<ViewControllerPtr>> popToViewController(const ViewControllerPtr& controller, bool animated);

    // One transition from `from` (none at the first appearance) to `to`; nothing when they are
    // the same or the view has not arrived in a window yet.
    void navigate(const ViewControllerPtr& from, const ViewControllerPtr& to, bool shouldBecomeFirstResponder,
                  bool animated, QNNavigationControllerOperation operation);
    void navigate(const ViewControllerPtr& from, const ViewControllerPtr& to, bool animated,
                  QNNavigationControllerOperation operation)
    {
        navigate(from, to, true, animated, operation);
    }

    QWidget* initialFirstResponder() override;

    // The navigation controller holding `controller`, else its parents'.
    static QNNavigationController* of(const kit::ViewController& controller);

    // A control outside the screens marked so (Back, say) hands the keyboard on to the screen a
    // step shows, as a control inside the screen that went does; any other (the tabs, Search)
    // keeps it.
    static void setHandsKeyboardOn(QWidget& control);

protected:
    void loadView() override;
    // After every change of the stack.
    virtual void didUpdateControllers() {}
    // True as the first transition starts, false once none runs any more.
    virtual void setIsAnimating(bool) {}

private:
    void addControllerToHierarchy(const ViewControllerPtr& controller, bool toStack);
    void removeControllerFromHierarchy(const ViewControllerPtr& controller, bool fromStack);
    void controllerViewDidMoveToWindow(QNNavigationControllerView& view, QWidget* window) override;
    void transitionEnded(const std::shared_ptr<kit::ViewController>& from);
    ViewControllerPtr makePlaceholder(const QRect& frame) const;
    // Where the keyboard was in a screen a step left: a screen shown again gives it back there.
    struct KeyboardPlace {
        QPointer<QWidget> control;
        QString name;
    };
    void noteKeyboardPlace(kit::ViewController& leaving);
    QWidget* keyboardPlace(kit::ViewController& shown) const;
    void giveKeyboard(const ViewControllerPtr& to);

    QPointer<QNNavigationControllerView> navigationView_;
    std::vector<ViewControllerPtr> stack_;
    bool viewCreated_ = false;
    bool canNavigate_ = true;
    int runningTransitions_ = 0;
    // The incoming controller of each running transition.
    std::vector<const kit::ViewController*> incoming_;
    std::weak_ptr<QNNavigationControllerDelegate> delegate_;
    std::map<const kit::ViewController*, KeyboardPlace> keyboardPlaces_;
    // Gone as soon as this controller's own part is: an animation that ends while the base class
    // tears down the views completes nothing here.
    std::shared_ptr<char> lifetime_ = std::make_shared<char>();
};

// The navigation controller holding `controller`, else its parents'; none without either.
inline QNNavigationController* qn_navigationController(const kit::ViewController& controller)
{
    return QNNavigationController::of(controller);
}

} // namespace velora
