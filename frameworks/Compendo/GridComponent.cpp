#include "GridComponent.h"

#include "CellView.h"
#include "PictureLoading.h"
#include "StartCompendo.h"

namespace velora {

GridComponent::GridComponent(const QString& nibName) : ReactiveCollectionViewItem(nibName, compendoBundle()) {}

GridComponent::~GridComponent()
{
    picture_.dispose();
}

void GridComponent::setValue(const std::optional<ComponentModel>& value)
{
    ReactiveCollectionViewItem::setValue(value);
    // The title first: a centred title is placed at the width of its text.
    if (textField())
        textField()->setStringValue(value ? value->title() : QString());
    if (auto* cell = dynamic_cast<CellView*>(view()))
        cell->layoutNow();
    loadPicture();
}

void GridComponent::prepareForReuse()
{
    ReactiveCollectionViewItem::prepareForReuse();
    picture_.dispose();
    if (imageView())
        imageView()->setImage(QIcon());
}

void GridComponent::viewDidLayout()
{
    ReactiveCollectionViewItem::viewDidLayout();
    if (imageView() && imageView()->size() != pictureSize_)
        loadPicture();
}

void GridComponent::loadPicture()
{
    picture_.dispose();
    if (!imageView())
        return;
    pictureSize_ = imageView()->size();
    if (value())
        picture_ = showPicture(*imageView(), *value(), pictureSize_, pictureProcessor());
    else
        imageView()->setImage(QIcon());
}

} // namespace velora
