#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/ReactiveCollectionViewItem.h"
#include "Fotrel/ImageProcessor.h"
#include "rx/Disposable.h"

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

protected:
    void viewDidLayout() override;
    // Applied to each picture; none by default.
    virtual ImageProcessorPtr pictureProcessor() const { return nullptr; }

private:
    void loadPicture();

    rx::Disposable picture_;
    QSize pictureSize_;
};

} // namespace velora
