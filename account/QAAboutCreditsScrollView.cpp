/*
 * Moves the credits from two sources, display link ticks and touchpad swipes, which both end in
 * the clip view's scrollToPoint. Window notifications, filtered to this view's own window,
 * schedule the start and stop the motion on close. They and the swipes go through
 * setAutoscrollEnabled, which queues the start or stop of the display link. The height that tile
 * gives the document sets the clip view's wrap period, so ticks do nothing until the credits have
 * a height.
 */
#include "QAAboutCreditsScrollView.h"

#include "QAAboutCreditsClipView.h"
#include "QAAboutCreditsView.h"
#include "animation/DisplayLink.h"
#include "foundation/NotificationCenter.h"
#include "kit/Notifications.h"
#include "rx/Schedulers.h"

#include <QPointer>
#include <cmath>

namespace velora {

QAAboutCreditsScrollView::QAAboutCreditsScrollView(QWidget* parent) : kit::ScrollView(parent)
{
    setContentView(new QAAboutCreditsClipView);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    displayLink_ = std::make_unique<animation::DisplayLink>([this](double dt) { displayLinkTick(dt); });

    // The handlers test this weak pointer first, and compare the sender with window() on delivery,
    // so a view moved to another window follows the new one.
    const QPointer<QAAboutCreditsScrollView> self(this);
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::windowDidBecomeKey)
        .subscribe([self](const Notification& notification) {
            if (self && notification.sender == static_cast<const QObject*>(self->window()))
                self->windowDidBecomeKey();
        })
        .disposed(bag_);
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::windowWillClose)
        .subscribe([self](const Notification& notification) {
            if (self && notification.sender == static_cast<const QObject*>(self->window()))
                self->setAutoscrollEnabled(false);
        })
        .disposed(bag_);
}

QAAboutCreditsScrollView::~QAAboutCreditsScrollView()
{
    // The tick callback holds a bare this, so the link stops while the members it uses still
    // exist.
    displayLink_->stop();
}

QAAboutCreditsClipView* QAAboutCreditsScrollView::creditsClip() const
{
    // The unchecked cast relies on the clip view installed by the constructor; a content view of
    // another type would break it.
    return static_cast<QAAboutCreditsClipView*>(contentView());
}

void QAAboutCreditsScrollView::setAutoscrollEnabled(bool enabled)
{
    autoscrollEnabled_ = enabled;
    rx::Schedulers::mainAsync()->schedule([self = QPointer<QAAboutCreditsScrollView>(this), enabled] {
        if (!self)
            return;
        // Uses the value captured by the call, not the current flag, so quick on and off calls are
        // replayed one by one; a request that matches the link's state does nothing.
        if (enabled && !self->displayLink_->isRunning())
            self->displayLink_->start();
        else if (!enabled && self->displayLink_->isRunning())
            self->displayLink_->stop();
    });
}

bool QAAboutCreditsScrollView::isDisplayLinkRunning() const
{
    return displayLink_->isRunning();
}

void QAAboutCreditsScrollView::displayLinkTick(double dt)
{
    QAAboutCreditsClipView* clip = creditsClip();
    if (!clip || clip->half() <= 0 || !std::isfinite(dt))
        return;
    // Continues from the unrounded origin: at 60 ticks a second a step is about 0.33 pixels, which
    // rounding between ticks could swallow.
    clip->scrollToPoint({0, clip->preciseBoundsOrigin().y() + dt * pointsPerSecond});
}

void QAAboutCreditsScrollView::windowDidBecomeKey()
{
    // Held weakly: a view gone before the start needs none.
    rx::Schedulers::main()->scheduleAfter(startDelay, [self = QPointer<QAAboutCreditsScrollView>(this)] {
        // The window may have been hidden during the delay, so visibility is tested when the delay
        // ends.
        if (self && self->window() && self->window()->isVisible())
            self->setAutoscrollEnabled(true);
    });
}

void QAAboutCreditsScrollView::scrollWheel(const kit::WheelEvent& event)
{
    using Phase = kit::WheelEvent::Phase;
    // Plain wheels and sideways gestures move nothing and go nowhere else. The end of a swipe
    // carries no movement, so only its start and its moves are judged by direction.
    const bool moving = event.phase == Phase::Began || event.phase == Phase::Changed;
    if (event.phase == Phase::None
        || (moving && std::abs(event.scrollingDeltaY) <= std::abs(event.scrollingDeltaX)))
        return;
    QAAboutCreditsClipView* clip = creditsClip();
    switch (event.phase) {
    case Phase::Began:
        swipeStart_ = clip->boundsOrigin().y();
        swipeDelta_ = 0;
        setAutoscrollEnabled(false);
        break;
    case Phase::Changed:
        // A positive delta pulls the content down, towards the start.
        swipeDelta_ += event.scrollingDeltaY;
        // Measured from the start of the swipe, not from the last wrapped origin: a start of 100
        // and deltas of 30 and 90 ask for -20, which a period of 500 turns into 480.
        clip->scrollToPoint({0, swipeStart_ - swipeDelta_});
        break;
    case Phase::Ended:
    case Phase::Cancelled:
        setAutoscrollEnabled(true);
        break;
    case Phase::None:
        break;
    }
}

void QAAboutCreditsScrollView::resizeEvent(QResizeEvent* event)
{
    kit::ScrollView::resizeEvent(event);
    // The height of wrapped text depends on the width, so the document is measured again after a
    // resize.
    tile();
}

void QAAboutCreditsScrollView::tile()
{
    if (auto* credits = qobject_cast<QAAboutCreditsView*>(documentView())) {
        // The viewport may not be laid out yet; the scroll view has no frame and no bars.
        credits->resize(contentsRect().width(), credits->intrinsicContentSize().height());
    }
}

} // namespace velora
