/*
 * Carries out the view changes of a navigation step as a slide, a cross-fade, or a group of
 * animators run together. An animator reads the controllers and the container from the context,
 * puts the incoming view on top, starts its animations and returns. The end arrives later, when
 * the incoming view's animation calls completeTransition on the context held by its closure.
 * Without animation, the slide and the fade complete before animateTransition returns.
 */
#include "QNNavigationControllerPushTransition.h"
#include "QNNavigationControllerReplaceTransition.h"
#include "QNNavigationControllerTransitionContext.h"
#include "QNNavigationTransitionGroup.h"

#include "animation/BasicAnimation.h"
#include "animation/Engine.h"
#include "animation/Property.h"
#include "kit/ViewAlpha.h"
#include "kit/ViewController.h"

#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <algorithm>

namespace velora {

namespace {

// QNNavigationControllerView looks up this same key to leave moving children alone during a
// resize; the two literals must stay equal, or a resize would overwrite a slide's frame.
const QString navAnimation = QStringLiteral("navAnimation");
constexpr double duration = 0.3;

std::shared_ptr<animation::BasicAnimation> basic(const char* property, animation::Value to,
                                                 const animation::TimingFunction& timing, double seconds)
{
    auto result = std::make_shared<animation::BasicAnimation>(QString::fromLatin1(property));
    result->setToValue(std::move(to));
    result->setDuration(animation::Seconds(seconds));
    result->setTimingFunction(timing);
    return result;
}

void addOnTop(QWidget& container, QWidget& view)
{
    // Moving a widget to another parent hides it, so show() has to come after.
    if (view.parentWidget() != &container)
        view.setParent(&container);
    view.raise();
    view.show();
}

// Without animation the incoming view takes the outgoing one's place at once.
void placeWithoutAnimation(const TransitionContextPtr& context)
{
    QWidget* container = context->containerView();
    QWidget* to = context->toViewController()->view();
    auto* from = context->fromViewController();
    to->setGeometry(from && from->isViewLoaded() ? from->view()->geometry() : container->rect());
    addOnTop(*container, *to);
    context->completeTransition(true);
}

// An alpha that paints a picture of the view taken as the fade began: two widget trees drawn
// through opacity effects on every frame cost several plain repaints.
class SnapshotFade final : public QGraphicsOpacityEffect {
public:
    // The snapshot is taken before this effect is installed on the view. setGraphicsEffect then
    // gives the view ownership, so callers use a bare new and keep no pointer.
    SnapshotFade(QWidget& view, double alpha) : QGraphicsOpacityEffect(&view), snapshot_(takeSnapshot(view))
    {
        setOpacity(alpha);
        view.setGraphicsEffect(this);
    }

    // Back to the live view at the alpha reached.
    static void end(QWidget& view)
    {
        auto* fade = dynamic_cast<SnapshotFade*>(view.graphicsEffect());
        if (!fade)
            return;
        // Must be read first, because replacing the effect deletes the fade.
        const double alpha = fade->opacity();
        view.setGraphicsEffect(nullptr);
        kit::setAlphaValue(view, alpha);
    }

protected:
    void draw(QPainter* painter) override
    {
        painter->save();
        // Multiplied with the opacity the painter already has: a painter at 0.5 with this effect
        // at 0.4 paints at 0.2.
        painter->setOpacity(painter->opacity() * opacity());
        painter->drawPixmap(QPoint(0, 0), snapshot_);
        painter->restore();
    }

private:
    static QPixmap takeSnapshot(QWidget& view)
    {
        // An effect left in place would be baked into the picture and fade it twice. The layout is
        // settled next so that children are grabbed at their current positions.
        view.setGraphicsEffect(nullptr);
        if (view.layout())
            view.layout()->activate();
        return view.grab();
    }

    QPixmap snapshot_;
};

} // namespace

void QNNavigationControllerTransitionContext::completeTransition(bool didComplete)
{
    if (completion)
        completion(didComplete);
}

AnimatorPtr QNNavigationControllerPushTransition::transitionWithPush(bool push)
{
    return std::make_shared<QNNavigationControllerPushTransition>(push);
}

double QNNavigationControllerPushTransition::transitionDuration(const TransitionContextPtr&) const
{
    return duration;
}

void QNNavigationControllerPushTransition::animateTransition(const TransitionContextPtr& context)
{
    if (!context->isAnimated())
        return placeWithoutAnimation(context);
    QWidget* container = context->containerView();
    QWidget* to = context->toViewController()->view();
    auto* fromController = context->fromViewController();
    const QRect bounds = container->rect();
    // A push enters from the right, a pop from the left. In a container 800 wide, a push starts
    // the incoming view at x = 800 and sends the outgoing one to -800; a pop swaps the signs.
    const int offset = (push_ ? 1 : -1) * bounds.width();
    const double seconds = transitionDuration(context);
    to->setGeometry(bounds.translated(offset, 0));
    addOnTop(*container, *to);
    const auto timing = push_ ? animation::TimingFunction::easeIn() : animation::TimingFunction::easeOut();
    if (fromController && fromController->isViewLoaded())
        animation::add(*fromController->view(), navAnimation,
                       basic(animation::properties::viewFrame, QRectF(bounds.translated(-offset, 0)), timing, seconds));
    auto incoming = basic(animation::properties::viewFrame, QRectF(bounds), timing, seconds);
    // Also when stopped early, so a step cut short by another still ends.
    incoming->setCompletion([context](bool finished) { context->completeTransition(finished); });
    animation::add(*to, navAnimation, incoming);
}

double QNNavigationControllerReplaceTransition::transitionDuration(const TransitionContextPtr&) const
{
    return duration;
}

void QNNavigationControllerReplaceTransition::animateTransition(const TransitionContextPtr& context)
{
    if (!context->isAnimated())
        return placeWithoutAnimation(context);
    QWidget* container = context->containerView();
    QWidget* to = context->toViewController()->view();
    auto* fromController = context->fromViewController();
    QWidget* from = fromController && fromController->isViewLoaded() ? fromController->view() : nullptr;
    const double seconds = transitionDuration(context);
    to->setGeometry(from ? QRect(QPoint(), from->size()) : QRect());
    addOnTop(*container, *to);
    // Comes after setGeometry, because draw paints the picture unscaled at the view's origin and
    // the size must already be right.
    new SnapshotFade(*to, 0);
    if (from) {
        // The alpha argument is evaluated before the constructor removes the old effect, so the
        // fade-out starts from the current value.
        new SnapshotFade(*from, kit::alphaValue(*from));
        animation::add(*from, navAnimation,
                       basic(animation::properties::viewAlpha, 0.0, animation::TimingFunction::linear(), seconds));
    }
    auto incoming = basic(animation::properties::viewAlpha, 1.0, animation::TimingFunction::easeIn(), seconds);
    // Only the incoming animation reports the end, and it cleans up both views. Either widget may
    // be destroyed before then, hence the QPointers; the step is still completed.
    incoming->setCompletion([context, to = QPointer<QWidget>(to), from = QPointer<QWidget>(from)](bool finished) {
        for (QWidget* view : {to.data(), from.data()}) {
            if (view)
                SnapshotFade::end(*view);
        }
        // Comes last, so the completion finds live views instead of snapshots.
        context->completeTransition(finished);
    });
    animation::add(*to, navAnimation, incoming);
}

AnimatorPtr QNNavigationTransitionGroup::groupWithTransitions(std::vector<AnimatorPtr> transitions)
{
    return std::make_shared<QNNavigationTransitionGroup>(std::move(transitions));
}

double QNNavigationTransitionGroup::transitionDuration(const TransitionContextPtr& context) const
{
    double longest = 0;
    for (const auto& transition : transitions_)
        longest = std::max(longest, transition->transitionDuration(context));
    return longest;
}

void QNNavigationTransitionGroup::animateTransition(const TransitionContextPtr& context)
{
    auto group = std::make_shared<QNNavigationTransitionGroupContextTransitioning>(transitions_, context);
    for (const auto& transition : transitions_)
        transition->animateTransition(group);
}

void QNNavigationTransitionGroup::animationEnded(bool didComplete, const TransitionContextPtr& context)
{
    for (const auto& transition : transitions_)
        transition->animationEnded(didComplete, context);
}

void QNNavigationTransitionGroupContextTransitioning::completeTransition(bool didComplete)
{
    ++completedTransitions_;
    if (didComplete)
        ++finishedTransitions_;
    // If two members report true and false, the counts are 2 completed and 1 finished, so the
    // parent gets false. Members that finish at once report while animateTransition of the group
    // is still looping.
    if (completedTransitions_ == static_cast<int>(transitions_.size()))
        parentContext_->completeTransition(finishedTransitions_ >= completedTransitions_);
}

} // namespace velora
