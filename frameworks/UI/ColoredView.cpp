#include "ColoredView.h"

#include <QPainter>
#include <QPainterPath>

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
    if (!backgroundColor_ || backgroundColor_->alpha() == 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(*backgroundColor_);
    painter.drawRoundedRect(QRectF(rect()), cornerRadius_, cornerRadius_);
}

} // namespace velora
