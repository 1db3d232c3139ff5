/*
 * Keeps a stack of view controllers and carries out each change of it as a transition between two
 * of them. The push, pop and set methods work out the outgoing and incoming controllers, update
 * the stack and the child links, and call navigate, which picks an animator and passes it a
 * context. Everything due after the animation sits in that context's completion: putting the old
 * view away, ending the appearance calls, moving the keyboard and allowing pushes and pops again.
 * No transition runs until the view arrives in a window, which links the controllers already in
 * the stack and shows the first one.
 */
#include "QNNavigationController.h"

#include "QNNavigationControllerPushTransition.h"
#include "QNNavigationControllerReplaceTransition.h"
#include "QNNavigationControllerTransitionContext.h"

#include "animation/Engine.h"
#include "kit/Accessibility.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"

#include <QAccessible>
#include <QApplication>
#include <algorithm>
#include <unordered_map>

namespace velora {

namespace {

// transitionEnded stops an outgoing view's animation by this key, so an animation run under
// another key would go on.
const QString navAnimation = QStringLiteral("navAnimation");

// Which navigation controller holds each view controller, without owning either.
std::unordered_map<const kit::ViewController*, QPointer<QNNavigationController>>& sideTable()
{
    static std::unordered_map<const kit::ViewController*, QPointer<QNNavigationController>> table;
    return table;
}

// The destroyed handler is connected only when the key is new, so setting the same controller
// again just replaces the value. The handler uses the address as a key and never dereferences it,
// as the controller is already being destroyed by then.
void setNavigationController(kit::ViewController& controller, QNNavigationController* navigation)
{
    auto& table = sideTable();
    const bool known = table.count(&controller) > 0;
    table[&controller] = navigation;
    if (!known)
        QObject::connect(&controller, &QObject::destroyed, [key = &controller] { sideTable().erase(key); });
}

} // namespace

QNNavigationController::QNNavigationController(ViewControllerPtr rootViewController)
{
    // rootViewController() and topViewController() read the ends of the stack unchecked, so it
    // must never be empty; a missing root becomes a placeholder here, as an empty list does in
    // setViewControllers.
    stack_.push_back(rootViewController ? std::move(rootViewController) : makePlaceholder(QRect()));
}

// Members go in reverse order of declaration, so lifetime_, declared last, goes first. A new
// member belongs above it, or a completion could still find the lifetime valid after that member
// is gone.
QNNavigationController::~QNNavigationController() = default;

ViewControllerPtr QNNavigationController::makePlaceholder(const QRect& frame) const
{
    auto placeholder = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->setGeometry(frame);
    placeholder->setView(view);
    return placeholder;
}

QNNavigationController* QNNavigationController::of(const kit::ViewController& controller)
{
    const auto& table = sideTable();
    // The entry's QPointer turns null once its navigation controller is destroyed, and the search
    // then climbs to the parents as if there were no entry. A controller nested inside a pushed
    // screen is likewise answered through that screen's entry.
    if (auto found = table.find(&controller); found != table.end() && found->second)
        return found->second;
    if (auto* parent = controller.parentViewController())
        return of(*parent);
    return nullptr;
}

void QNNavigationController::loadView()
{
    auto* view = new QNNavigationControllerView;
    // Being the view's delegate is what brings controllerViewDidMoveToWindow here, and with it the
    // first transition.
    view->setDelegate(this);
    navigationView_ = view;
    setView(view);
}

void QNNavigationController::setViewControllers(std::vector<ViewControllerPtr> list, bool animated)
{
    setViewControllers(std::move(list), QNNavigationControllerOperation::replace, true, animated);
}

void QNNavigationController::setViewControllers(std::vector<ViewControllerPtr> list,
                                                QNNavigationControllerOperation operation,
                                                bool shouldBecomeFirstResponder, bool animated)
{
    if (list.empty())
        list.push_back(makePlaceholder(view()->rect()));
    const ViewControllerPtr from = topViewController();
    const ViewControllerPtr to = list.back();
    // The controller about to be shown keeps its parent link if it was already in the stack; the
    // others are unlinked even when the new list holds them too. Going from [A, B] to [A, C]
    // unlinks A and B, then links A and C.
    for (const auto& controller : std::vector<ViewControllerPtr>(stack_)) {
        if (controller != to)
            removeControllerFromHierarchy(controller, false);
    }
    stack_ = std::move(list);
    for (const auto& controller : stack_)
        addControllerToHierarchy(controller, false);
    navigate(from, to, shouldBecomeFirstResponder, animated, operation);
    didUpdateControllers();
}

void QNNavigationController::pushViewController(ViewControllerPtr controller, bool animated)
{
    if (!canNavigate_)
        return;
    // Read before the new controller is added, since adding it changes what topViewController()
    // returns.
    const ViewControllerPtr from = topViewController();
    addControllerToHierarchy(controller, true);
    navigate(from, controller, true, animated, QNNavigationControllerOperation::push);
    didUpdateControllers();
}

ViewControllerPtr QNNavigationController::popViewControllerAnimated(bool animated)
{
    // With fewer than two controllers there is nothing to go back to, so the root stays in the
    // stack.
    if (!canNavigate_ || stack_.size() < 2)
        return nullptr;
    const ViewControllerPtr top = stack_.back();
    const ViewControllerPtr previous = stack_[stack_.size() - 2];
    navigate(top, previous, true, animated, QNNavigationControllerOperation::pop);
    removeControllerFromHierarchy(top, true);
    didUpdateControllers();
    return top;
}

std::optional<std::vector<ViewControllerPtr>> QNNavigationController::popToRootViewControllerAnimated(bool animated)
{
    if (!canNavigate_)
        return std::nullopt;
    // An empty list means there was nothing to pop, while no value means a transition was running.
    if (stack_.size() < 2)
        return std::vector<ViewControllerPtr>();
    const ViewControllerPtr top = stack_.back();
    // With [A, B, C] this holds [B, C]: one transition runs from C to A and B is never shown. The
    // copy keeps both alive after the stack is cut, so they can still be unlinked below and
    // returned.
    std::vector<ViewControllerPtr> popped(stack_.begin() + 1, stack_.end());
    stack_.resize(1);
    navigate(top, stack_.front(), true, animated, QNNavigationControllerOperation::pop);
    for (const auto& controller : popped)
        removeControllerFromHierarchy(controller, false);
    didUpdateControllers();
    return popped;
}

std::optional<std::vector<ViewControllerPtr>> QNNavigationController::popToViewController(const ViewControllerPtr& controller,
                                                                                         bool animated)
{
    if (!canNavigate_)
        return std::nullopt;
    const auto found = std::find(stack_.begin(), stack_.end(), controller);
    // A controller that is already on top or not in the stack pops nothing. With [A, B, C, D] and
    // B, the code below returns [C, D] and moves straight from D to B.
    if (controller == topViewController() || found == stack_.end())
        return std::vector<ViewControllerPtr>();
    const ViewControllerPtr top = stack_.back();
    std::vector<ViewControllerPtr> popped(found + 1, stack_.end());
    stack_.erase(found + 1, stack_.end());
    navigate(top, controller, true, animated, QNNavigationControllerOperation::pop);
    for (const auto& each : popped)
        removeControllerFromHierarchy(each, false);
    didUpdateControllers();
    return popped;
}

void QNNavigationController::navigate(const ViewControllerPtr& from, const ViewControllerPtr& to,
                                      bool shouldBecomeFirstResponder, bool animated,
                                      QNNavigationControllerOperation operation)
{
    if (from == to || !viewCreated_)
        return;
    // Steps may overlap when screens send straight to the router: idle only once all have ended.
    if (runningTransitions_++ == 0) {
        // From here pushes and pops are refused, but setViewControllers does not look at this flag
        // and may start another step, which is why steps are counted.
        canNavigate_ = false;
        setIsAnimating(true);
    }
    // One entry per step: if two running steps bring in the same controller it is listed twice,
    // and each completion takes out one.
    incoming_.push_back(to.get());
    // Noted before the delegate and appearance calls below, which could move the keyboard.
    if (from)
        noteKeyboardPlace(*from);
    // On a control that stays outside the screens (the tabs, Search), the keyboard stays there,
    // unless a step back brings again the screen it left from: a cover or a screen going may have
    // dropped it out there.
    const bool back = operation == QNNavigationControllerOperation::pop;
    QWidget* keyboard = QApplication::focusWidget();
    // Held by a QPointer because the control may be deleted before the animation ends. It is null
    // when the keyboard is inside the screens, hidden, in another window or on a control marked by
    // setHandsKeyboardOn.
    const QPointer<QWidget> keyboardOutside = keyboard && keyboard->isVisible() && keyboard->window() == view()->window()
                                                      && !view()->isAncestorOf(keyboard)
                                                      && !keyboard->property("velora.handsKeyboardOn").toBool()
                                                  ? keyboard
                                                  : nullptr;
    QWidget* container = view();
    to->view()->setGeometry(container->rect());
    if (auto listener = delegate())
        listener->willShowViewController(*this, *to, animated);
    if (from)
        from->beginAppearanceTransition(false);
    to->beginAppearanceTransition(true);

    AnimatorPtr animator;
    // The outgoing controller is asked first, then the delegate, and a default is made only if
    // neither gives an animator. At the first appearance there is no outgoing controller, and the
    // cast simply yields null.
    if (auto* source = dynamic_cast<QNNavigationControllerAnimatorSource*>(from.get()))
        animator = source->animationControllerForOperation(*this, operation, *to);
    if (!animator) {
        if (auto listener = delegate())
            animator = listener->animationControllerForOperation(*this, operation, from.get(), *to);
    }
    if (!animator) {
        animator = operation == QNNavigationControllerOperation::replace
                       ? AnimatorPtr(std::make_shared<QNNavigationControllerReplaceTransition>())
                       : QNNavigationControllerPushTransition::transitionWithPush(
                             operation == QNNavigationControllerOperation::push);
    }

    auto context = std::make_shared<QNNavigationControllerTransitionContext>();
    context->animated = animated;
    context->container = container;
    context->from = from;
    context->to = to;
    // The completion is stored in the context, so a strong pointer to the context inside it would
    // keep both alive for good.
    std::weak_ptr<QNNavigationControllerTransitionContext> weakContext = context;
    QPointer<QNNavigationController> self(this);
    // The strong hold on the outgoing controller keeps it alive until its view is put away, even
    // when the stack has already dropped it. The animator must call this once per step: a second
    // call would take the count from 0 to -1, and the next step would no longer find 0 and lock
    // navigation.
    context->completion = [self, lifetime = std::weak_ptr<char>(lifetime_), from, weakTo = std::weak_ptr<kit::ViewController>(to), animator, weakContext,
                           shouldBecomeFirstResponder, animated, keyboardOutside, back](bool didComplete) {
        if (!self || lifetime.expired())
            return;
        auto& incoming = self->incoming_;
        if (auto found = std::find(incoming.begin(), incoming.end(), weakTo.lock().get()); found != incoming.end())
            incoming.erase(found);
        auto to = weakTo.lock();
        // Hidden with the keyboard in it, the screen going would hand it to the next control of
        // Qt's chain, and the screen shown would scroll to that one, away from the place it left.
        if (shouldBecomeFirstResponder && to && from && from->isViewLoaded()
            && from->view()->isAncestorOf(QApplication::focusWidget()))
            if (QWidget* place = self->keyboardPlace(*to))
                place->setFocus(Qt::OtherFocusReason);
        // Puts the old view away before the animator, the controllers and the delegate hear that
        // the step is over.
        self->transitionEnded(from);
        if (auto context = weakContext.lock())
            animator->animationEnded(didComplete, context);
        if (from)
            from->endAppearanceTransition();
        if (to)
            to->endAppearanceTransition();
        if (auto listener = self->delegate(); listener && to)
            listener->didShowViewController(*self, *to, animated);
        const bool keptOutside = keyboardOutside && keyboardOutside->isVisible() && !(back && self->keyboardPlace(*to));
        if (shouldBecomeFirstResponder && to && !keptOutside)
            self->giveKeyboard(to);
        // Counted down after the callbacks above, so a push made from didShowViewController is
        // still refused. With two overlapping steps the count goes from 2 to 1 at the first end,
        // and only the second unlocks navigation.
        if (--self->runningTransitions_ == 0) {
            self->canNavigate_ = true;
            self->setIsAnimating(false);
        }
    };
    animator->animateTransition(context);
}

void QNNavigationController::transitionEnded(const std::shared_ptr<kit::ViewController>& from)
{
    if (!from || !from->isViewLoaded())
        return;
    QWidget* outgoing = from->view();
    // A view that has been moved to another parent meanwhile is no longer this container's to
    // reset or hide.
    if (outgoing->parentWidget() != view())
        return;
    // A view faded or slid out must not keep that state for its next appearance, unless a step
    // still running brings it in.
    const bool shownAgain = from == topViewController();
    // Say A gives way to B and, before that ends, B to A. When the first step ends, A is its
    // outgoing controller but is still listed as incoming, so its animation and its place in the
    // container are left alone.
    const bool arriving = std::find(incoming_.begin(), incoming_.end(), from.get()) != incoming_.end();
    if (!arriving) {
        animation::remove(*outgoing, navAnimation);
        // Reached when the step that took this view out ends after the one that brought it back:
        // it stays on screen and returns to the full container size.
        if (shownAgain)
            outgoing->setGeometry(view()->rect());
    }
    kit::setAlphaValue(*outgoing, 1);
    if (!shownAgain && !arriving) {
        outgoing->hide();
        // Without a parent the view is no longer deleted by Qt along with the container.
        outgoing->setParent(nullptr);
    }
}

// toStack is false when the caller has already placed the controller in stack_. Before
// viewCreated_ is set nothing is linked; controllerViewDidMoveToWindow does that for the whole
// stack.
void QNNavigationController::addControllerToHierarchy(const ViewControllerPtr& controller, bool toStack)
{
    if (!viewCreated_)
        return;
    if (toStack)
        stack_.push_back(controller);
    // A controller that kept its link, as the shown one does in setViewControllers, must not be
    // added as a child twice.
    if (controller->parentViewController() != this)
        addChildViewController(controller);
    setNavigationController(*controller, this);
}

// Pass a pointer of your own, not a reference into stack_: the erase would shift or destroy that
// element before its last use below. fromStack is false where the caller has already cut the
// stack.
void QNNavigationController::removeControllerFromHierarchy(const ViewControllerPtr& controller, bool fromStack)
{
    if (!viewCreated_)
        return;
    if (fromStack)
        stack_.erase(std::remove(stack_.begin(), stack_.end(), controller), stack_.end());
    controller->removeFromParentViewController();
}

void QNNavigationController::controllerViewDidMoveToWindow(QNNavigationControllerView& view, QWidget*)
{
    // A direct child means a screen is already in place, so another move to a window does not
    // start over.
    if (!view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        return;
    // Must be set first, as addControllerToHierarchy and navigate return at once without it.
    viewCreated_ = true;
    for (const auto& controller : std::vector<ViewControllerPtr>(stack_))
        addControllerToHierarchy(controller, false);
    navigate(nullptr, rootViewController(), true, false, QNNavigationControllerOperation::push);
    didUpdateControllers();
}

void QNNavigationController::setHandsKeyboardOn(QWidget& control)
{
    // navigate reads this property by the same literal name, so the two must change together.
    control.setProperty("velora.handsKeyboardOn", true);
}

namespace {

QString accessibleName(QWidget& control)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(&control);
    // An empty name also tells keyboardPlace that it cannot look for a rebuilt control.
    return interface ? interface->text(QAccessible::Name) : QString();
}

} // namespace

void QNNavigationController::noteKeyboardPlace(kit::ViewController& leaving)
{
    QWidget* keyboard = QApplication::focusWidget();
    if (!leaving.isViewLoaded() || !keyboard || !leaving.view()->isAncestorOf(keyboard)) {
        // The keyboard was not in this screen, so a place kept from an earlier visit must not draw
        // it back.
        keyboardPlaces_.erase(&leaving);
        return;
    }
    if (!keyboardPlaces_.contains(&leaving))
        connect(&leaving, &QObject::destroyed, this, [this, key = &leaving] { keyboardPlaces_.erase(key); });
    // The name is kept beside the pointer because the control may be deleted and built again while
    // the screen is away.
    keyboardPlaces_[&leaving] = {keyboard, accessibleName(*keyboard)};
}

QWidget* QNNavigationController::keyboardPlace(kit::ViewController& shown) const
{
    const auto found = keyboardPlaces_.find(&shown);
    if (found == keyboardPlaces_.end() || !shown.isViewLoaded())
        return nullptr;
    QWidget* screen = shown.view();
    // The name has to match as well, so a control that survived but now says something else does
    // not count as the old place.
    const auto usable = [&](QWidget* control) {
        return control && screen->isAncestorOf(control) && control->isVisible() && control->isEnabled()
               && accessibleName(*control) == found->second.name;
    };
    if (usable(found->second.control))
        return found->second.control;
    // The same control made again (a list's item, say): found by what it says.
    if (found->second.name.isEmpty())
        return nullptr;
    // If the keyboard was on an item named "Inbox" and the list was rebuilt, the pointer is null
    // and the first visible, enabled tab stop named "Inbox" is taken. With several of the same
    // name, the first one found wins.
    for (QWidget* control : screen->findChildren<QWidget*>())
        if ((kit::askedFocusPolicy(*control) & Qt::TabFocus) && usable(control))
            return control;
    return nullptr;
}

void QNNavigationController::giveKeyboard(const ViewControllerPtr& to)
{
    auto* window = qobject_cast<kit::Window*>(view()->window());
    if (!window)
        return;
    // The window's own focus widget is known even while the window is inactive, when
    // QApplication::focusWidget() does not report it.
    const QWidget* keyboard = window->focusWidget();
    // Back on a screen: where the keyboard was as it left, else its first control.
    if (QWidget* place = keyboardPlace(*to)) {
        // A place is used once; noteKeyboardPlace records a new one the next time the screen is
        // left.
        keyboardPlaces_.erase(to.get());
        place->setFocus(Qt::OtherFocusReason);
        return;
    }
    QWidget* responder = to->initialFirstResponder();
    QWidget* stop = responder ? &kit::firstTabStop(*responder) : nullptr;
    // A screen with nothing to reach leaves the keyboard where it is, not on a container no
    // screen reader can name.
    const bool reachable = stop && (stop->focusPolicy() & Qt::TabFocus);
    // A stop that Tab cannot reach is used only when the window has no focus widget or a hidden
    // one. Without an initial responder nothing changes.
    if (stop && (reachable || !keyboard || !keyboard->isVisible()))
        window->makeFirstResponder(stop);
}

// Passes the question on to the top screen, so that an outer container gets a control of that
// screen; the controller's own view stands in while the top view is not loaded.
QWidget* QNNavigationController::initialFirstResponder()
{
    const auto& top = topViewController();
    return top->isViewLoaded() ? top->initialFirstResponder() : view();
}

} // namespace velora
