/*
 * Scrolls a document widget by moving it to the negated, rounded bounds origin. setBoundsOrigin()
 * moves the document before it emits boundsChanged(), so listeners find the new geometry in place.
 * It takes the origin as given; the clamping is added by scrollToPoint().
 */
#include "ClipView.h"

#include "animation/Engine.h"
#include "animation/ImplicitAnimation.h"
#include "animation/Property.h"

#include <QResizeEvent>
#include <algorithm>
#include <cmath>

namespace velora::kit {

namespace {
// The view animator keys an animation by its property.
const QString animationKey = QString::fromLatin1(animation::properties::clipViewBoundsOrigin);
} // namespace

ClipView::ClipView(QWidget* parent) : QWidget(parent) {}

ClipView::~ClipView() = default;

void ClipView::setDocumentView(QWidget* view)
{
    documentView_ = view;
    if (view) {
        view->setParent(this);
        placeDocument();
        // Qt hides a widget when its parent is changed, so it has to be shown again.
        view->show();
    }
}

void ClipView::setBoundsOrigin(const QPointF& origin)
{
    // Setting the same origin emits nothing, so a listener that sets it again does not loop.
    if (origin == origin_)
        return;
    origin_ = origin;
    placeDocument();
    emit boundsChanged();
}

void ClipView::scrollToPoint(const QPointF& point)
{
    setBoundsOrigin(constrainBoundsOrigin(point));
}

QPointF ClipView::constrainBoundsOrigin(const QPointF& point) const
{
    if (!documentView_)
        return {};
    // A document 1000 high in a clip 300 high gives 700: a y of 900 becomes 700 and -20 becomes 0.
    // Infinite or NaN values also become 0.
    const double maxX = std::max(0, documentView_->width() - width());
    const double maxY = std::max(0, documentView_->height() - height());
    const auto clamp = [](double value, double high) { return std::isfinite(value) ? std::clamp(value, 0.0, high) : 0.0; };
    return {clamp(point.x(), maxX), clamp(point.y(), maxY)};
}

void ClipView::animateBoundsOrigin(const QPointF& point)
{
    animation::animator(*this).setBoundsOrigin(point);
}

void ClipView::stopAnimation()
{
    if (isAnimating())
        animation::remove(*this, animationKey);
}

bool ClipView::isAnimating() const
{
    return animation::animationForKey(*this, animationKey) != nullptr;
}

void ClipView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The origin stays as it is, but the part of the document that shows has changed.
    emit boundsChanged();
}

void ClipView::placeDocument()
{
    if (documentView_)
        documentView_->move(-qRound(origin_.x()), -qRound(origin_.y()));
}

} // namespace velora::kit
