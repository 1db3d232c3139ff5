/*
 * Paints a pill-shaped button in layers: the fill from the cached rounded shape, then the tinted
 * image, then the title. The label colour is derived from the fill colour and the size hint from
 * the font and title, both on demand.
 */
#include "SolidRoundedButton.h"

#include "RoundedFill.h"
#include "kit/Color.h"
#include "kit/Image.h"
#include "kit/Layer.h"

#include <QPainter>

namespace velora {

SolidRoundedButton::SolidRoundedButton(QWidget* parent) : kit::Button(Type::Momentary, {}, parent)
{
    setBordered(false);
    // Tab reaches it; a click leaves the keyboard where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    kit::Layer::backing(*this);
}

void SolidRoundedButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QColor SolidRoundedButton::labelColor() const
{
    return kit::readableColor({QColor(Qt::white)}, color_, 3.0);
}

QSize SolidRoundedButton::sizeHint() const
{
    // With a font 16 high and a title 40 wide this gives 66x26: the extra 26 leaves 13 on either
    // side, the radius of the round ends. Without a title the hint is a square, painted as a
    // circle.
    const QFontMetrics metrics(font());
    const int height = metrics.height() + 10;
    if (title().isEmpty())
        return {height, height};
    return {metrics.horizontalAdvance(title()) + height, height};
}

void SolidRoundedButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.4);
    QColor fill = color_;
    if (isDown())
        fill = fill.darker(120);
    fillRoundedRect(painter, rect(), std::min(width(), height()) / 2.0, fill);
    // Taken from the resting colour, not the darkened fill, so the label does not change while the
    // button is down.
    const QColor label = labelColor();
    if (!image().isNull()) {
        const QSize icon = iconSize().boundedTo(size());
        kit::tinted(image(), label)
            .paint(&painter, QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon));
    }
    if (!title().isEmpty()) {
        painter.setPen(label);
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, title());
    }
}

} // namespace velora
