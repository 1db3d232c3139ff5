/*
 * Draws the block behind a section: a picture stretched over the whole area, a tinted overlay and
 * the title. setValue stores the model and sets text and colours, while the picture is requested
 * at the view's current size, both there and after a change of size. Picture requests share
 * disposeBag with the title subscription a section adds, and prepareForReuse ends both by
 * replacing the bag.
 */
#include "ExploreRectangularSectionSupplementaryView.h"

#include "Compendo/PictureLoading.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "screens/explore/ExploreSectionTitleLink.h"

#include <QFont>
#include <QResizeEvent>

namespace velora {

ExploreRectangularSectionSupplementaryView::ExploreRectangularSectionSupplementaryView(QWidget* parent)
    : ReactiveSupplementaryView(parent)
{
    setCornerRadius(8);
    imageView_ = new kit::ImageView(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
    // Sibling widgets stack in the order they are made, so the overlay covers the picture and the
    // title, made after both, stays readable on top.
    overlayView_ = new ColoredView(this);
    overlayView_->setObjectName(QStringLiteral("overlayView"));
    textField_ = kit::TextField::label({}, this);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    font.setPointSize(20);
    font.setBold(true);
    textField_->setFont(font);
    titleLink_ = new ExploreSectionTitleLink(*textField_);
}

rx::Observable<rx::Unit> ExploreRectangularSectionSupplementaryView::titleClicks() const
{
    return titleLink_->clicks();
}

void ExploreRectangularSectionSupplementaryView::resizeEvent(QResizeEvent* event)
{
    ReactiveSupplementaryView::resizeEvent(event);
    imageView_->setGeometry(rect());
    overlayView_->setGeometry(rect());
    // The title keeps 30 free on either side: a block 400 wide gives it 340, and one narrower than
    // 60 gives it 0 instead of a negative width.
    textField_->setGeometry(30, 20, std::max(0, width() - 60), 36);
    // A header made before it had its size asks for the picture at its size now.
    if (value && event->size() != event->oldSize())
        loadPicture();
}

void ExploreRectangularSectionSupplementaryView::loadPicture()
{
    if (value && imageView_)
        showPicture(*imageView_, *value, imageView_->size()).disposed(disposeBag);
}

void ExploreRectangularSectionSupplementaryView::setValue(const std::optional<ComponentModel>& model)
{
    // Stored before anything else because loadPicture and resizeEvent read the stored value, not
    // the argument.
    value = model;
    if (!model || !imageView_ || !overlayView_ || !textField_)
        return;
    loadPicture();
    textField_->setStringValue(model->title());
    // A section without a picture has no colours: a plain light block. The title is drawn over
    // the block's colour, which covers the picture.
    const QColor background = model->bottomColor().value_or(QColor(238, 239, 241));
    // The text colour is worked out against the same colour that fills the block, the light
    // fallback included.
    textField_->setTextColor(model->textColor(background));
    setBackgroundColor(background);
    QColor overlay = background;
    overlay.setAlphaF(model->bottomColor() ? 0.8f : 0.0f);
    overlayView_->setBackgroundColor(overlay);
}

void ExploreRectangularSectionSupplementaryView::prepareForReuse()
{
    // The bag goes first, so that a picture still loading for the old model cannot arrive after
    // the image is cleared.
    disposeBag = rx::DisposeBag();
    if (imageView_)
        imageView_->setImage(QIcon());
}

} // namespace velora
