#include "ComponentImageView.h"

#include "PictureLoading.h"

namespace velora {

ComponentImageView::ComponentImageView(QWidget* parent) : ImageView(parent)
{
    setImageScaling(Scaling::AxesIndependently);
}

ComponentImageView::~ComponentImageView()
{
    picture_.dispose();
}

rx::Binder<ComponentModel> ComponentImageView::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](ComponentImageView& view, const ComponentModel& model) {
        view.model_ = model;
        view.load();
    });
}

void ComponentImageView::resizeEvent(QResizeEvent* event)
{
    ImageView::resizeEvent(event);
    if (model_ && size() != loadedSize_)
        load();
}

void ComponentImageView::load()
{
    picture_.dispose();
    loadedSize_ = size();
    picture_ = showPicture(*this, *model_, loadedSize_);
}

} // namespace velora
