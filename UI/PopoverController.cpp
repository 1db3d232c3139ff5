/*
 * Shows a content controller's view in a popover window beside an anchor rectangle and takes it
 * away again. present() records the anchor, chooses a side, places and shows the window, then
 * subscribes to what may close it. close() either finishes at once or starts the dismiss
 * animation, and animationDidStop() completes animated shows and closes by the window's alpha.
 * Both ways of closing end in finishClosing(), which clears the state of the presentation. The
 * arrow direction is kept in the window's frame view, and placing the window depends on it, so it
 * is set before a frame is worked out.
 */
#include "PopoverController.h"

#include "PopoverWindow.h"
#include "PopoverWindowFrame.h"
#include "ViewFrameNotifications.h"
#include "animation/Engine.h"
#include "animation/ImplicitAnimation.h"
#include "animation/Property.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/ViewController.h"
#include "rx/Observable.h"
#include "rx/Schedulers.h"

#include <chrono>
#include <cmath>

namespace velora {

namespace {

PopoverArrowDirection opposite(PopoverArrowDirection direction)
{
    switch (direction) {
    case PopoverArrowDirection::left: return PopoverArrowDirection::right;
    case PopoverArrowDirection::right: return PopoverArrowDirection::left;
    case PopoverArrowDirection::up: return PopoverArrowDirection::down;
    case PopoverArrowDirection::down: return PopoverArrowDirection::up;
    // Undefined maps to itself; popoverFrame() has no frame for it, so it never counts as fitting.
    case PopoverArrowDirection::undefined: break;
    }
    return PopoverArrowDirection::undefined;
}

kit::Window* windowOf(const QWidget* view)
{
    // Null for a null view, and also when the view's top-level widget is not a kit::Window.
    return view ? qobject_cast<kit::Window*>(view->window()) : nullptr;
}

} // namespace

PopoverController::PopoverController(std::shared_ptr<kit::ViewController> contentViewController)
    : popoverWindow_(std::make_unique<PopoverWindow>())
{
    // The application's notifications come from its one instance.
    kit::Application::shared();
    setContentViewController(std::move(contentViewController));
    popoverWindow_->setPopoverController(this);
}

PopoverController::~PopoverController()
{
    // Notifications and the timer stop first, then the window loses its way back to this object,
    // and the parent lets go of the window before the unique_ptr destroys it.
    observers_ = rx::DisposeBag();
    timedClose_ = rx::DisposeBag();
    popoverWindow_->setPopoverController(nullptr);
    if (parentWindow_)
        parentWindow_->removeChildWindow(popoverWindow_.get());
}

void PopoverController::setContentViewController(std::shared_ptr<kit::ViewController> controller)
{
    // A null controller given at construction equals the initial null and returns here, leaving
    // size and content untouched.
    if (controller == contentViewController_)
        return;
    contentViewController_ = std::move(controller);
    QWidget* view = contentViewController_ ? contentViewController_->view() : nullptr;
    // The view's own size is read before the view is handed to the popover window.
    setContentSize(view ? QSizeF(view->size()) : QSizeF(0, 0));
    popoverWindow_->setPopoverContentView(view);
}

void PopoverController::setContentSize(const QSizeF& size)
{
    // Negative sides become zero: -5 by 40 is kept as 0 by 40.
    contentSize_ = QSizeF(std::max(size.width(), 0.0), std::max(size.height(), 0.0));
    const QRect frame = popoverFrame(contentSize_, arrowDirection());
    // The platform runs this animation to its end before returning; here it runs on, so a hidden
    // window, which shows nothing of it, takes its frame at once.
    if (animates && isVisible())
        animation::animator(*popoverWindow_).setFrame(frame);
    else
        placeWindow(frame);
}

void PopoverController::placeWindow(const QRect& frame)
{
    // A frame animation still running would go on moving the window away from the frame set here.
    animation::remove(*popoverWindow_, QString::fromLatin1(animation::properties::windowFrame));
    popoverWindow_->setFrame(frame);
}

bool PopoverController::isVisible() const
{
    return popoverWindow_->isVisible();
}

QColor PopoverController::backgroundColor() const
{
    // Like the other appearance getters below, this answers with a fixed default while the window
    // has no frame view; the setters then do nothing.
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->backgroundColor() : QColor(Qt::white);
}

void PopoverController::setBackgroundColor(const QColor& color)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setBackgroundColor(color);
}

std::optional<QColor> PopoverController::topHighlightColor() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->topHighlightColor() : std::nullopt;
}

void PopoverController::setTopHighlightColor(const std::optional<QColor>& color)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setTopHighlightColor(color);
}

QColor PopoverController::borderColor() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->borderColor() : QColor(Qt::transparent);
}

void PopoverController::setBorderColor(const QColor& color)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setBorderColor(color);
}

double PopoverController::borderWidth() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->borderWidth() : 0;
}

void PopoverController::setBorderWidth(double width)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setBorderWidth(width);
}

double PopoverController::cornerRadius() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->cornerRadius() : 10;
}

void PopoverController::setCornerRadius(double radius)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setCornerRadius(radius);
}

QSizeF PopoverController::arrowSize() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->arrowSize() : QSizeF(23, 12);
}

void PopoverController::setArrowSize(const QSizeF& size)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setArrowSize(size);
}

PopoverArrowDirection PopoverController::arrowDirection() const
{
    const auto* frame = popoverWindow_->frameView();
    return frame ? frame->arrowDirection() : PopoverArrowDirection::undefined;
}

void PopoverController::setArrowDirection(PopoverArrowDirection direction)
{
    if (auto* frame = popoverWindow_->frameView())
        frame->setArrowDirection(direction);
}

// The platform's formulas are y-up; here the top of the frame is placed so that the popover
// sits where they put it, in y-down coordinates.
QRect PopoverController::popoverFrame(const QSizeF& contentSize, PopoverArrowDirection direction) const
{
    const auto* frameView = popoverWindow_->frameView();
    const double arrowHeight = frameView ? frameView->arrowSize().height() : 0;
    // Room for the arrow is kept on all four sides, so the size is the same for every direction:
    // content of 200 by 100 with an arrow height of 12 makes 224 by 124.
    const QSizeF size(std::max(contentSize.width(), 0.0) + 2 * arrowHeight,
                      std::max(contentSize.height(), 0.0) + 2 * arrowHeight);
    const QRectF& anchor = screenRect_;
    // An odd height puts the extra unit above the anchor's centre: for a height of 125 and a
    // centre at 310 the top is 310 - 63 = 247, leaving 62 below.
    const double besideY = anchor.center().y() - (size.height() - std::floor(size.height() / 2));
    const double centredX = anchor.center().x() - std::floor(size.width() / 2);
    QPointF origin;
    switch (direction) {
    // The arrow points at the anchor, so a left arrow puts the popover to its right. For a 224 by
    // 124 popover and an anchor at (100, 300) of 40 by 20, left gives the origin (140, 248) and up
    // gives (8, 320).
    case PopoverArrowDirection::left: origin = {anchor.right(), besideY}; break;
    case PopoverArrowDirection::right: origin = {anchor.left() - size.width(), besideY}; break;
    case PopoverArrowDirection::up: origin = {centredX, anchor.bottom()}; break;
    case PopoverArrowDirection::down: origin = {centredX, anchor.top() - size.height()}; break;
    case PopoverArrowDirection::undefined: return {};
    }
    return QRectF(origin, size).toRect();
}

// Preferred, else opposite, else the perpendicular side with more room in the anchor's window,
// whichever fits inside that window; the preferred one when none does.
PopoverArrowDirection PopoverController::arrowDirectionFor(PopoverArrowDirection preferred) const
{
    if (!positionView_)
        return PopoverArrowDirection::undefined;
    const kit::Window* window = windowOf(positionView_);
    const QRect bounds = window ? window->frame() : QRect();
    const auto fits = [&](PopoverArrowDirection direction) {
        const QRect frame = popoverFrame(contentSize_, direction);
        // An anchor without a kit::Window leaves the bounds empty, so no side fits and the
        // preferred one is returned in the end.
        return !frame.isEmpty() && !bounds.isEmpty() && bounds.contains(frame);
    };
    if (fits(preferred))
        return preferred;
    if (fits(opposite(preferred)))
        return opposite(preferred);
    const QRectF& anchor = screenRect_;
    PopoverArrowDirection candidate = PopoverArrowDirection::undefined;
    switch (preferred) {
    case PopoverArrowDirection::left:
    case PopoverArrowDirection::right:
        // QRect's bottom() is one less than the true edge, hence the + 1. In a window from 0 to
        // 600 with an anchor from 400 to 420, 180 is free below and 400 above, so the arrow points
        // down and the popover goes above. Equal room also chooses down.
        candidate = bounds.bottom() + 1 - anchor.bottom() <= anchor.top() - bounds.top() ? PopoverArrowDirection::down
                                                                                       : PopoverArrowDirection::up;
        break;
    case PopoverArrowDirection::up:
    case PopoverArrowDirection::down:
        // The same comparison sideways: with equal room the arrow points right and the popover
        // goes to the left of the anchor.
        candidate = bounds.right() + 1 - anchor.right() <= anchor.left() - bounds.left() ? PopoverArrowDirection::right
                                                                                       : PopoverArrowDirection::left;
        break;
    case PopoverArrowDirection::undefined: break;
    }
    // The side with more room must still hold the whole popover, or the preferred side is used
    // although it does not fit.
    return fits(candidate) ? candidate : preferred;
}

QRectF PopoverController::anchorOnScreen() const
{
    if (!positionView_ || !windowOf(positionView_))
        return {};
    // viewRect_ is in the view's coordinates, so its corner is added to the view's origin on
    // screen.
    return QRectF(QPointF(positionView_->mapToGlobal(QPointF(0, 0))) + viewRect_.topLeft(), viewRect_.size());
}

void PopoverController::present(const QRectF& rect, QWidget* view, PopoverArrowDirection direction,
                                bool anchorsToPositionView, std::optional<double> duration)
{
    // A second call while the popover is showing changes nothing, so it cannot subscribe the
    // observers twice.
    if (isVisible() || !view)
        return;
    // Remembered apart from the view, so that finishClosing() can still detach the popover after
    // the view has left its window or been destroyed.
    parentWindow_ = windowOf(view);
    positionView_ = view;
    viewRect_ = rect;
    // The order matters: choosing the direction measures against screenRect_, and the frame needs
    // both.
    screenRect_ = anchorOnScreen();
    setArrowDirection(arrowDirectionFor(direction));
    placeWindow(popoverFrame(contentSize_, arrowDirection()));

    if (!animates || animationType == PopoverAnimationType::fadeOut) {
        // An earlier fade-out ends with an alpha of 0, which would leave the window unseen.
        popoverWindow_->setAlphaValue(1);
        attachToParent();
        popoverWindow_->makeKeyAndOrderFront();
    } else {
        // Joining the parent window waits for animationDidStop(), when the alpha has reached 1.
        popoverWindow_->presentAnimated();
    }

    auto& center = NotificationCenter::defaultCenter();
    QPointer<PopoverController> self(this);
    if (anchorsToPositionView) {
        postFrameChanges(*view);
        // Only this view's notifications are taken, and the guarded pointer lets one that outlives
        // the controller do nothing.
        center.notifications(viewFrameDidChangeNotification, view)
            .subscribe([self](const Notification&) {
                if (self)
                    self->positionViewFrameChanged();
            })
            .disposed(observers_);
    }
    const auto closing = [self](const Notification& notification) {
        if (self)
            self->closePopover(notification);
    };
    if (closesWhenPopoverResignsKey) {
        // The sender is the popover window, so other windows losing the key state do not count.
        center.notifications(kit::notification::windowDidResignKey, static_cast<QObject*>(popoverWindow_.get()))
            .subscribe(closing)
            .disposed(observers_);
        if (closesWhenApplicationBecomesInactive)
            center.notifications(kit::notification::applicationDidBecomeActive)
                .subscribe([self](const Notification&) {
                    if (self)
                        self->applicationDidBecomeActive();
                })
                .disposed(observers_);
    } else if (closesWhenApplicationBecomesInactive) {
        center.notifications(kit::notification::applicationDidResignActive).subscribe(closing).disposed(observers_);
    }

    if (duration) {
        // The duration is in seconds and may have a fraction.
        const auto delay = std::chrono::duration_cast<rx::Duration>(std::chrono::duration<double>(*duration));
        rx::Schedulers::main()
            ->scheduleAfter(delay, [self] {
                // Goes through close(), so a timed end is animated like any other.
                if (self)
                    self->close();
            })
            .disposed(timedClose_);
    }
}

void PopoverController::close()
{
    if (!isVisible())
        return;
    if (!animates || animationType == PopoverAnimationType::fadeIn)
        finishClosing();
    else
        popoverWindow_->dismissAnimated();
}

void PopoverController::recalculateAndResetArrowDirection()
{
    // The current direction counts as the preferred one, and without an anchor the result is
    // undefined. Only the arrow is set here; the window is not moved.
    setArrowDirection(arrowDirectionFor(arrowDirection()));
}

void PopoverController::animationDidStop()
{
    // The alpha tells the two ends apart: 0 after a dismissal, 1 after a presentation. A value
    // between them does neither.
    const double alpha = popoverWindow_->alphaValue();
    if (alpha == 0)
        finishClosing();
    else if (alpha == 1)
        attachToParent();
}

void PopoverController::attachToParent()
{
    if (kit::Window* window = windowOf(positionView_))
        window->addChildWindow(popoverWindow_.get());
}

// Whether or not the anchor still has a window, the popover leaves the screen, its parent and
// its observers, ready for the next presentation; only re-keying the anchor's window needs one.
void PopoverController::finishClosing()
{
    popoverWindow_->orderOut();
    kit::Window* anchorWindow = windowOf(positionView_);
    // The anchor's present window comes first, and the one remembered by present() stands in when
    // the anchor has none.
    if (kit::Window* parent = anchorWindow ? anchorWindow : parentWindow_.data())
        parent->removeChildWindow(popoverWindow_.get());
    if (anchorWindow)
        anchorWindow->makeKeyAndOrderFront();
    // While the direction is undefined, popoverFrame() gives an empty frame, so a size set between
    // presentations places nothing real.
    setArrowDirection(PopoverArrowDirection::undefined);
    observers_ = rx::DisposeBag();
    positionView_ = nullptr;
    parentWindow_ = nullptr;
    screenRect_ = {};
    viewRect_ = {};
}

void PopoverController::closePopover(const Notification& notification)
{
    if (!isVisible())
        return;
    if (notification.name == kit::notification::windowDidResignKey && closesWhenApplicationBecomesInactive
        && !kit::Application::shared().isActive())
        return;
    close();
}

void PopoverController::applicationDidBecomeActive()
{
    const kit::Window* window = windowOf(positionView_);
    // When the anchor's window has the key state on return to the application, the popover takes
    // it back, so that losing it can be noticed again.
    if (isVisible() && window && window->isKeyWindow())
        popoverWindow_->makeKeyAndOrderFront();
}

void PopoverController::positionViewFrameChanged()
{
    QWidget* view = positionView_;
    if (!view)
        return;
    // An anchor not wholly inside its superview, such as one scrolled partly out, leaves the
    // popover where it was: in a superview 200 high, a view from 190 to 210 is not followed.
    if (const QWidget* superview = view->parentWidget(); superview && !superview->rect().contains(view->geometry()))
        return;
    screenRect_ = anchorOnScreen();
    const QRect frame = popoverFrame(contentSize_, arrowDirection());
    // Only the corner follows the anchor; the window keeps its present size, and the arrow stays
    // on its side.
    placeWindow(QRect(frame.topLeft(), popoverWindow_->frame().size()));
}

} // namespace velora
