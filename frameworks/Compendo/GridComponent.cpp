/*
 * Fills a cell from its model and keeps at most one picture load. setValue() goes from title to
 * layout to picture, and viewDidLayout() loads again once the image view has another size than the
 * last load. Each new load ends the one before it, and reuse and destruction end it too.
 */
#include "GridComponent.h"

#include "CellView.h"
#include "PictureLoading.h"
#include "StartCompendo.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"
#include "kit/TextField.h"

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
    // A picture alone shows no words: a screen reader says its title.
    if (!textField() && view())
        kit::setAccessibilityLabel(*view(), value && !value->title().isEmpty() ? value->title()
                                                                              : kit::localized(QStringLiteral("Picture")));
    loadPicture();
}

void GridComponent::prepareForReuse()
{
    ReactiveCollectionViewItem::prepareForReuse();
    picture_.dispose();
    if (imageView())
        imageView()->setImage(QIcon());
}

void GridComponent::setBackdrop(const std::optional<ComponentModel>& backdrop)
{
    if (!textField())
        return;
    // Read once, before the first recolouring: a later read could return the colour of a plated
    // title instead of the nib's.
    if (!plainTitleColor_)
        plainTitleColor_ = textField()->textColor();
    // No backdrop and a fully transparent main colour come to the same: alpha 0, so no plate and
    // the nib's title colour.
    const QColor plate = backdrop ? backdrop->dominantColor() : QColor(Qt::transparent);
    const bool plated = plate.alpha() > 0;
    textField()->setTextColor(plated ? backdrop->textColor() : *plainTitleColor_);
    if (titlePlate_)
        titlePlate_->setBackgroundColor(plated ? std::optional<QColor>(plate) : std::nullopt);
    if (auto* cell = dynamic_cast<CellView*>(view()))
        cell->layoutNow();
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
    // Recorded even without a value, so that layout passes at an unchanged size do not come back
    // here.
    pictureSize_ = imageView()->size();
    if (value())
        picture_ = showPicture(*imageView(), *value(), pictureSize_, pictureProcessor());
    else
        imageView()->setImage(QIcon());
}

} // namespace velora
