#include "ShadowView.h"

#include <QPainter>
#include <cmath>

namespace velora {

ShadowView::ShadowView(QWidget* parent) : QWidget(parent) {}

void ShadowView::setShadowColor(const QColor& color)
{
    shadowColor_ = color;
    update();
}

void ShadowView::setShadowOffset(const QPointF& offset)
{
    shadowOffset_ = offset;
    update();
}

void ShadowView::setShadowRadius(double radius)
{
    shadowRadius_ = std::max(0.0, radius);
    update();
}

// The shadow fades out over the radius inside the bounds, in rings whose alphas add up to the
// shadow colour's alpha at the innermost one.
void ShadowView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const int rings = std::max(1, static_cast<int>(std::ceil(shadowRadius_)));
    const QRectF bounds = QRectF(rect()).translated(shadowOffset_);
    for (int ring = 0; ring < rings; ++ring) {
        QColor colour = shadowColor_;
        colour.setAlphaF(shadowColor_.alphaF() / rings);
        painter.setBrush(colour);
        const double inset = ring * shadowRadius_ / rings;
        painter.drawRoundedRect(bounds.adjusted(inset, inset, -inset, -inset), shadowRadius_ - inset, shadowRadius_ - inset);
    }
}

} // namespace velora
