/*
 * Paints a translucent fill whose colour depends on the material. A paint takes the base colour
 * from fillColor, raises its alpha when the state counts as inactive, then fills the whole
 * rectangle or only the mask's shape. The setters store their value and ask for a repaint.
 */
#include "VisualEffectView.h"

#include <QPainter>

namespace velora::kit {

VisualEffectView::VisualEffectView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void VisualEffectView::setMaterial(Material material)
{
    material_ = material;
    update();
}

void VisualEffectView::setBlendingMode(BlendingMode mode)
{
    blending_ = mode;
    update();
}

void VisualEffectView::setState(State state)
{
    state_ = state;
    update();
}

void VisualEffectView::setMaskImage(const QIcon& mask)
{
    mask_ = mask;
    update();
}

QColor VisualEffectView::fillColor() const
{
    switch (material_) {
    case Material::Dark:
    case Material::HudWindow: return QColor(30, 30, 30, 220);
    case Material::Selection: {
        // Taken from the palette at each paint, so it follows the current highlight colour.
        QColor selection = palette().color(QPalette::Highlight);
        selection.setAlpha(192);
        return selection;
    }
    case Material::Titlebar: return QColor(232, 232, 232, 235);
    case Material::ToolTip: return QColor(250, 250, 250, 240);
    case Material::Light:
    case Material::Menu:
    case Material::Popover:
    case Material::Sidebar:
    case Material::AppearanceBased: break;
    }
    return QColor(246, 246, 246, 230);
}

void VisualEffectView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QColor fill = fillColor();
    // An inactive window's backdrop shows less of its material.
    const bool inactive = state_ == State::Inactive || (state_ == State::FollowsWindowActiveState && !isActiveWindow());
    // For example, alpha 230 is about 0.90 and becomes 0.95; the cap keeps the sum in the valid
    // range.
    if (inactive)
        fill.setAlphaF(std::min(1.0, fill.alphaF() + 0.05));
    if (mask_.isNull()) {
        painter.fillRect(rect(), fill);
        return;
    }
    QImage shape = mask_.pixmap(size(), devicePixelRatioF()).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // An icon may return a pixmap smaller than asked for, so it is stretched to the view's full
    // size in device pixels.
    shape = shape.scaled(size() * devicePixelRatioF());
    QPainter tint(&shape);
    // SourceIn keeps the fill only where the mask has alpha, scaled by it; the mask's own colours
    // are lost.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(shape.rect(), fill);
    tint.end();
    shape.setDevicePixelRatio(devicePixelRatioF());
    painter.drawImage(rect(), shape);
}

} // namespace velora::kit
