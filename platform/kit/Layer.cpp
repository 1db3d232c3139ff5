/*
 * Gives one interface to two kinds of layer: one that stands in for a widget and reads and writes
 * the widget's own geometry, alpha, palette and visibility, and a free one that keeps these values
 * in its fields. Scale and rotation live in the layer in both cases. Every setter ends in
 * update(), which repaints the widget if there is one and emits changed().
 */
#include "Layer.h"

#include "kit/ViewAlpha.h"

#include <QPalette>
#include <QRectF>
#include <QWidget>
#include <algorithm>

namespace velora::kit {

Layer::Layer(QObject* parent) : QObject(parent)
{
}

Layer::Layer(QWidget& view) : QObject(&view), view_(&view)
{
}

Layer* Layer::of(const QWidget& view)
{
    for (auto* layer : view.findChildren<Layer*>(Qt::FindDirectChildrenOnly)) {
        // A free layer may also be a direct child of the view, so being a child is not enough.
        if (layer->view_ == &view)
            return layer;
    }
    return nullptr;
}

Layer& Layer::backing(QWidget& view)
{
    if (auto* layer = of(view))
        return *layer;
    // The view becomes the parent: it deletes the layer, and the next call finds it through of().
    return *new Layer(view);
}

QPointF Layer::position() const
{
    return view_ ? QRectF(view_->geometry()).center() : position_;
}

void Layer::setPosition(const QPointF& position)
{
    if (view_) {
        // Works in QRectF because QRect's centre is in whole pixels: for a width of 5 it gives 2,
        // not 2.5.
        QRectF frame(view_->geometry());
        frame.moveCenter(position);
        view_->move(frame.topLeft().toPoint());
    } else {
        position_ = position;
    }
    update();
}

QSizeF Layer::size() const
{
    return view_ ? QSizeF(view_->size()) : size_;
}

void Layer::setSize(const QSizeF& size)
{
    const QSizeF bounded(std::max(size.width(), 0.0), std::max(size.height(), 0.0));
    if (view_) {
        QRectF frame(QPointF(), bounded);
        // Resizing keeps the centre, as position() is the centre: a 100x100 view at 0,0 set to
        // 50x50 moves to 25,25.
        frame.moveCenter(QRectF(view_->geometry()).center());
        view_->setGeometry(frame.toRect());
    } else {
        size_ = bounded;
    }
    update();
}

void Layer::setScale(const QSizeF& scale)
{
    scale_ = scale;
    update();
}

void Layer::setRotation(double radians)
{
    rotation_ = radians;
    update();
}

// Qt applies the last call to a point first: move the centre to the origin, scale, rotate, move
// back. At 100x40 and scale 2, the corner 0,0 goes to -50,-20 while the centre 50,20 stays.
QTransform Layer::transform() const
{
    const QSizeF half = size() / 2;
    QTransform transform;
    transform.translate(half.width(), half.height());
    transform.rotateRadians(rotation_);
    transform.scale(scale_.width(), scale_.height());
    transform.translate(-half.width(), -half.height());
    return transform;
}

double Layer::opacity() const
{
    return view_ ? alphaValue(*view_) : opacity_;
}

void Layer::setOpacity(double opacity)
{
    if (view_)
        setAlphaValue(*view_, opacity);
    else
        opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

QColor Layer::backgroundColor() const
{
    if (!view_)
        return backgroundColor_;
    // Without auto-fill the Window colour is not painted as a background, so it would be wrong to
    // report it.
    return view_->autoFillBackground() ? view_->palette().color(QPalette::Window) : QColor(Qt::transparent);
}

void Layer::setBackgroundColor(const QColor& color)
{
    if (view_) {
        QPalette colors = view_->palette();
        colors.setColor(QPalette::Window, color);
        view_->setPalette(colors);
        view_->setAutoFillBackground(true);
    } else {
        backgroundColor_ = color;
    }
    update();
}

void Layer::update()
{
    if (view_)
        view_->update();
    emit changed();
}

bool Layer::isHidden() const
{
    // Reads the view's own hidden state, so a hidden parent alone does not make it true.
    return view_ ? view_->isHidden() : hidden_;
}

void Layer::setHidden(bool hidden)
{
    if (view_)
        view_->setHidden(hidden);
    else
        hidden_ = hidden;
    update();
}

} // namespace velora::kit
