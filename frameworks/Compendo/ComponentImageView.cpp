#include "ComponentImageView.h"

namespace velora {

ComponentImageView::ComponentImageView(QWidget* parent) : ImageView(parent)
{
    setImageScaling(Scaling::AxesIndependently);
    setOpaqueWhenFilled(true);
}

ComponentImageView::~ComponentImageView()
{
    picture_.dispose();
}

rx::Binder<ComponentModel> ComponentImageView::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](ComponentImageView& view, const ComponentModel& model) {
        view.model_ = model;
        view.load(WhileLoading::blank);
    });
}

void ComponentImageView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    // The picture stays until the one cut to the new size replaces it, so a drag does not flicker.
    if (model_ && size() != loadedSize_)
        load(loadedSize_.isEmpty() ? WhileLoading::blank : WhileLoading::keepShown);
}

void ComponentImageView::load(WhileLoading whileLoading)
{
    picture_.dispose();
    loadedSize_ = size();
    picture_ = showPicture(*this, *model_, loadedSize_, nullptr, whileLoading);
}

} // namespace velora
