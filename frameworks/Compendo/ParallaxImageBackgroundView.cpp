/*
 * Slides a picture up behind the content as it scrolls. place() sets the geometry of the box and
 * load() fetches the picture at that size; scrolling only moves the box, while a resize loads
 * again only if the box has changed size.
 */
#include "ParallaxImageBackgroundView.h"

#include "PictureLoading.h"
#include "kit/ImageView.h"

#include <cmath>

namespace velora {

ParallaxImageBackgroundView::ParallaxImageBackgroundView(QWidget* parent)
    : QWidget(parent), picture_(new kit::ImageView(this))
{
    picture_->setObjectName(QStringLiteral("picture"));
    picture_->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

ParallaxImageBackgroundView::~ParallaxImageBackgroundView()
{
    loading_.dispose();
}

rx::Binder<ComponentModel> ParallaxImageBackgroundView::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](ParallaxImageBackgroundView& view, const ComponentModel& model) {
        view.model_ = model;
        view.load();
    });
}

void ParallaxImageBackgroundView::setScrollPosition(double position)
{
    position_ = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    place();
}

void ParallaxImageBackgroundView::resizeEvent(QResizeEvent*)
{
    place();
    if (model_ && picture_->size() != loadedSize_)
        load();
}

void ParallaxImageBackgroundView::place()
{
    const double boxHeight = height() * (1 + overhang);
    // A view 200 high has a box 260 high: at position 0.5 it rises 30, at 1 it rises 60 and the
    // two bottoms meet.
    const double rise = position_ * (boxHeight - height());
    picture_->setGeometry(0, static_cast<int>(std::lround(-rise)), width(), static_cast<int>(std::lround(boxHeight)));
}

// Needs model_ to be set, which both callers see to.
void ParallaxImageBackgroundView::load()
{
    loading_.dispose();
    place();
    loadedSize_ = picture_->size();
    loading_ = showPicture(*picture_, *model_, loadedSize_);
}

} // namespace velora
