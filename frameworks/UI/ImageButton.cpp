/*
 * Shows a tinted image as the whole button, asking for the icon size but scaling to the size it is
 * given.
 */
#include "ImageButton.h"

#include "kit/Image.h"

#include <QPainter>

namespace velora {

ImageButton::ImageButton(QWidget* parent) : kit::Button(Type::Momentary, {}, parent)
{
    setBordered(false);
    // Tab reaches it; a click leaves the keyboard where the user was typing.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void ImageButton::setColor(const QColor& color)
{
    color_ = color;
    update();
}

QSize ImageButton::sizeHint() const
{
    return iconSize();
}

void ImageButton::paintEvent(QPaintEvent*)
{
    if (image().isNull())
        return;
    QPainter painter(this);
    if (isDown())
        painter.setOpacity(0.6);
    // Scales up as well as down: a 24 by 24 icon in a button of 60 by 40 is drawn 40 by 40,
    // starting at (10, 0).
    const QSize icon = iconSize().scaled(size(), Qt::KeepAspectRatio);
    kit::tinted(image(), color_).paint(&painter, QRect(QPoint((width() - icon.width()) / 2, (height() - icon.height()) / 2), icon));
}

} // namespace velora
