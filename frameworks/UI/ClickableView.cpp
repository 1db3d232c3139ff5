/*
 * Turns a left press and release over the view, or an activation through kit::makePressable, into
 * one stream that completes when the view is destroyed.
 */
#include "ClickableView.h"

#include "kit/Accessibility.h"

#include <QMouseEvent>

namespace velora {

ClickableView::ClickableView(QWidget* parent) : QWidget(parent)
{
    kit::makePressable(*this, [this] { clicks_.onNext({}); });
}

ClickableView::~ClickableView()
{
    clicks_.onCompleted();
}

void ClickableView::mousePressEvent(QMouseEvent* event)
{
    pressed_ = event->button() == Qt::LeftButton;
    event->accept();
}

void ClickableView::mouseReleaseEvent(QMouseEvent* event)
{
    // A press dragged off the view before the release gives no click.
    const bool click = pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    if (click)
        clicks_.onNext({});
}

} // namespace velora
