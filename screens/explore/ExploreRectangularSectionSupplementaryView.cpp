#include "ExploreRectangularSectionSupplementaryView.h"

#include "Compendo/PictureLoading.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QFont>

namespace velora {

ExploreRectangularSectionSupplementaryView::ExploreRectangularSectionSupplementaryView(QWidget* parent)
    : ReactiveSupplementaryView(parent)
{
    setCornerRadius(8);
    imageView_ = new kit::ImageView(this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
    overlayView_ = new ColoredView(this);
    overlayView_->setObjectName(QStringLiteral("overlayView"));
    textField_ = kit::TextField::label({}, this);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    font.setPointSize(20);
    font.setBold(true);
    textField_->setFont(font);
}

void ExploreRectangularSectionSupplementaryView::resizeEvent(QResizeEvent* event)
{
    ReactiveSupplementaryView::resizeEvent(event);
    imageView_->setGeometry(rect());
    overlayView_->setGeometry(rect());
    textField_->setGeometry(30, 20, std::max(0, width() - 60), 36);
}

void ExploreRectangularSectionSupplementaryView::setValue(const std::optional<ComponentModel>& model)
{
    value = model;
    if (!model || !imageView_ || !overlayView_ || !textField_)
        return;
    showPicture(*imageView_, *model, imageView_->size()).disposed(disposeBag);
    textField_->setStringValue(model->title());
    textField_->setTextColor(model->dominantColor());
    const QColor background = model->bottomColor().value_or(QColor(Qt::transparent));
    setBackgroundColor(background);
    QColor overlay = background;
    overlay.setAlphaF(0.8f);
    overlayView_->setBackgroundColor(overlay);
}

void ExploreRectangularSectionSupplementaryView::prepareForReuse()
{
    disposeBag = rx::DisposeBag();
    if (imageView_)
        imageView_->setImage(QIcon());
}

} // namespace velora
