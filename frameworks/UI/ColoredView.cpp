/*
 * Keeps an optional colour and a radius, asks for a repaint on each change and paints both through
 * fillRoundedRect.
 */
#include "ColoredView.h"

#include "RoundedFill.h"

#include <QPainter>

namespace velora {

ColoredView::ColoredView(QWidget* parent) : QWidget(parent) {}

ColoredView::ColoredView(const QRect& frame, QWidget* parent) : QWidget(parent)
{
    setGeometry(frame);
}

void ColoredView::setBackgroundColor(const std::optional<QColor>& color)
{
    backgroundColor_ = color;
    update();
}

void ColoredView::setCornerRadius(double radius)
{
    cornerRadius_ = radius;
    update();
}

void ColoredView::paintEvent(QPaintEvent*)
{
    // A fully transparent colour is treated like no colour, so whatever lies behind the view
    // shows.
    if (!backgroundColor_ || backgroundColor_->alpha() == 0)
        return;
    QPainter painter(this);
    fillRoundedRect(painter, rect(), cornerRadius_, *backgroundColor_);
}

} // namespace velora
