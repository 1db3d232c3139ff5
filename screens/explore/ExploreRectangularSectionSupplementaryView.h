#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/ReactiveSupplementaryView.h"

#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>

namespace velora {

namespace kit {
class ImageView;
class TextField;
} // namespace kit

// The block behind a rectangular or circular section: its picture under an overlay of its
// colour at 80 %, and its title.
class ExploreRectangularSectionSupplementaryView : public ReactiveSupplementaryView<ComponentModel> {
    Q_OBJECT
public:
    explicit ExploreRectangularSectionSupplementaryView(QWidget* parent = nullptr);

    void setValue(const std::optional<ComponentModel>& model);
    void prepareForReuse() override;

    kit::ImageView* imageView() const { return imageView_; }
    kit::TextField* textField() const { return textField_; }
    ColoredView* overlayView() const { return overlayView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPicture();

    QPointer<kit::ImageView> imageView_;
    QPointer<ColoredView> overlayView_;
    QPointer<kit::TextField> textField_;
};

} // namespace velora
