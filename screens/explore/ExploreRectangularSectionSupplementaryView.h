#pragma once

#include "Compendo/ComponentModel.h"
#include "UI/ReactiveSupplementaryView.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QPointer>

namespace velora {

class ExploreSectionTitleLink;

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
    // Each click on the title's text.
    rx::Observable<rx::Unit> titleClicks() const;
    ColoredView* overlayView() const { return overlayView_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void loadPicture();

    QPointer<kit::ImageView> imageView_;
    QPointer<ColoredView> overlayView_;
    QPointer<kit::TextField> textField_;
    ExploreSectionTitleLink* titleLink_ = nullptr;
};

} // namespace velora
