/*
 * Adds up a touchpad gesture's scroll deltas and reports a swipe once, while the gesture is still
 * running; wheel events without a phase are judged one at a time.
 */
#include "ReactiveSwipeView.h"

#include <QWheelEvent>
#include <cmath>

namespace velora {

ReactiveSwipeView::ReactiveSwipeView(QWidget* parent) : QWidget(parent) {}

ReactiveSwipeView::~ReactiveSwipeView()
{
    left_.onCompleted();
    right_.onCompleted();
}

void ReactiveSwipeView::wheelEvent(QWheelEvent* event)
{
    event->accept();
    const QPointF delta = event->pixelDelta().isNull() ? QPointF(event->angleDelta()) : QPointF(event->pixelDelta());
    switch (event->phase()) {
    case Qt::NoScrollPhase:
        if (std::abs(delta.x()) > std::abs(delta.y()))
            swipe(delta.x());
        return;
    case Qt::ScrollBegin:
        // The begin event carries a delta of its own, so travel starts from it and not from zero.
        travel_ = delta;
        swiped_ = false;
        break;
    case Qt::ScrollUpdate:
        travel_ += delta;
        break;
    case Qt::ScrollEnd:
    case Qt::ScrollMomentum:
        return;
    }
    // Travel of (60, 20) swipes; (60, 70) does not yet, but a later update may tip it.
    if (!swiped_ && std::abs(travel_.x()) > threshold && std::abs(travel_.x()) > std::abs(travel_.y())) {
        swiped_ = true;
        swipe(travel_.x());
    }
}

void ReactiveSwipeView::swipe(double dx)
{
    if (dx < 0)
        left_.onNext({});
    else
        right_.onNext({});
}

} // namespace velora
