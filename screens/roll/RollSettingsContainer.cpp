/*
 * Builds the rounded, shadowed panel that frames the settings view and places it from four
 * constraints. A change to any constraint, or new content, requests a layout; layout() turns the
 * constraints into a frame, and the resulting resize cuts the backdrop to its rounded shape again.
 */
#include "RollSettingsContainer.h"

#include "UI/ColoredView.h"
#include "kit/EdgePins.h"
#include "kit/VisualEffectView.h"

#include <QPainterPath>
#include <QRegion>

namespace velora {

RollSettingsContainer::RollSettingsContainer(QWidget* parent)
    : ShadowView(parent),
      kit::SelfLayout(static_cast<QWidget&>(*this)),
      width_(new kit::LayoutConstraint(0, this)),
      height_(new kit::LayoutConstraint(0, this)),
      top_(new kit::LayoutConstraint(0, this)),
      left_(new kit::LayoutConstraint(0, this))
{
    setObjectName(QStringLiteral("settingsContainer"));
    setShadowColor(QColor(0, 0, 0, 102));
    setShadowOffset(QPointF(0, 0));
    auto* rounded = new ColoredView(this);
    rounded->setObjectName(QStringLiteral("settingsBackground"));
    rounded->setCornerRadius(15);
    kit::EdgePins::pin(*rounded);
    auto* vibrancy = new kit::VisualEffectView(rounded);
    vibrancy->setBlendingMode(kit::VisualEffectView::BlendingMode::WithinWindow);
    vibrancy->setState(kit::VisualEffectView::State::Active);
    vibrancy->setMaterial(kit::VisualEffectView::Material::Dark);
    kit::EdgePins::pin(*vibrancy);
    // Created after the vibrancy view and so stacked above it; an alpha of 204 out of 255 lets a
    // fifth of the blur through.
    auto* white = new ColoredView(rounded);
    white->setBackgroundColor(QColor(255, 255, 255, 204));
    white->setCornerRadius(15);
    kit::EdgePins::pin(*white);
    backdrop_ = rounded;
    // The constraints are changed from outside through their accessors, so this connection is what
    // makes the panel move or shrink.
    for (kit::LayoutConstraint* constraint : {width_, height_, top_, left_})
        QObject::connect(constraint, &kit::LayoutConstraint::changed, this, [this] { setNeedsLayout(); });
}

void RollSettingsContainer::setContent(QWidget* content)
{
    content_ = content;
    content->setParent(this);
    // Keeps the content above the backdrop. The pointer must not be null.
    content->raise();
    kit::EdgePins::pin(*content);
    setNeedsLayout();
}

void RollSettingsContainer::layout()
{
    const QSize natural = content_ ? content_->sizeHint() : QSize();
    // Width and height are decided separately. With a size hint of 320 by 240, an inactive width
    // gives 320, while an active one with constant 0 gives 0. Fractions are cut off by the cast.
    const int width = width_->isActive() ? int(width_->constant()) : natural.width();
    const int height = height_->isActive() ? int(height_->constant()) : natural.height();
    kit::setViewFrame(*this, QRect(int(left_->constant()), int(top_->constant()), width, height));
}

} // namespace velora

namespace velora {

void RollSettingsContainer::resizeEvent(QResizeEvent* event)
{
    ShadowView::resizeEvent(event);
    // The backdrop's layers are square; only its rounded shape shows.
    QPainterPath shape;
    // The radius repeats the 15 given to the backdrop's layers; change them together. The mask is
    // in pixels of the current size, so it is rebuilt on each resize.
    shape.addRoundedRect(QRectF(rect()), 15, 15);
    if (backdrop_)
        backdrop_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace velora
