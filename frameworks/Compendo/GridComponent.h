#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/ReactiveCollectionViewItem.h"
#include "Fotrel/ImageProcessor.h"
#include "UI/ColoredView.h"
#include "rx/Disposable.h"

#include <QPointer>
#include <QSize>

namespace velora {

// What the grid cells share: the model's title in the text field and its picture in the image
// view, loaded at the image view's size through the model's manager; a model without a
// picture shows its title alone. Reuse, a new model and a new size end the load under way.
class GridComponent : public ReactiveCollectionViewItem<ComponentModel> {
public:
    // The nib of that name in the framework's bundle.
    explicit GridComponent(const QString& nibName);
    ~GridComponent() override;

    void setValue(const std::optional<ComponentModel>& value) override;
    void prepareForReuse() override;
    // The model whose picture lies behind the cell (a screen's background), or none over the
    // plain window. The title then sits on a plate of the picture's main colour, in the colour
    // the model gives the titles drawn over it: the picture varies behind a grid too much for
    // any one colour to read on it everywhere. A model without colours leaves the title plain.
    void setBackdrop(const std::optional<ComponentModel>& backdrop);
    // For nibs: the plate behind the title.
    void setTitlePlate(ColoredView* plate) { titlePlate_ = plate; }

protected:
    void viewDidLayout() override;
    // Applied to each picture; none by default.
    virtual ImageProcessorPtr pictureProcessor() const { return nullptr; }

private:
    void loadPicture();

    rx::Disposable picture_;
    QSize pictureSize_;
    QPointer<ColoredView> titlePlate_;
    // The nib's title colour, for the plain window.
    std::optional<QColor> plainTitleColor_;
};

} // namespace velora
