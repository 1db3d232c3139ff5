/*
 * Builds an item with a picture above a centred title and fills it from an item view model.
 * loadView makes the widgets and hands them to the base class, from which setValue reads them
 * back. The picture arrives later through a subscription kept in the item's bag.
 */
#include "ExploreSectionCollectionItem.h"

#include "Fotrel/CircularMaskProcessor.h"
#include "Fotrel/FillMode.h"
#include "Fotrel/Size.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <QPixmap>
#include <QVBoxLayout>

namespace velora {

ExploreSectionCollectionItem::ExploreSectionCollectionItem(bool circular) : circular_(circular) {}

void ExploreSectionCollectionItem::loadView()
{
    auto* root = new QWidget;
    auto* image = new kit::ImageView(root);
    image->setObjectName(QStringLiteral("imageView"));
    image->setImageScaling(kit::ImageView::Scaling::ProportionallyUpOrDown);
    // setValue takes the size of the picture request from this frame. At 180 it fills the width of
    // the section screen's 180 by 210 items and leaves 30 below for the title.
    const int side = circular_ ? 160 : 180;
    image->setFixedSize(side, side);
    auto* title = kit::TextField::label({}, root);
    title->setObjectName(QStringLiteral("textField"));
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    setImageView(image);
    setTextField(title);
    setView(root);
}

void ExploreSectionCollectionItem::setValue(const std::optional<ExploreSectionItemViewModel>& value)
{
    ReactiveCollectionViewItem::setValue(value);
    if (!value || !imageView() || !textField())
        return;
    textField()->setStringValue(value->title);
    // Cleared before the return below, so that a reused item does not keep another entry's picture
    // while the new one loads or when there is none.
    imageView()->setImage(QIcon());
    if (!value->imageRequest)
        return;
    // Widgets and pixmaps belong to the main thread, hence the change of scheduler before the
    // image is shown. The guarded pointer covers an image view deleted while the picture was
    // loading.
    value->imageRequest->with(Size::bounded(QSizeF(imageView()->size()), FillMode::aspectFill))
        .with(std::make_shared<CircularMaskProcessor>())
        .start()
        .observeOn(rx::Schedulers::main())
        .subscribe([view = QPointer<kit::ImageView>(imageView())](const QImage& image) {
            if (view)
                view->setImage(QIcon(QPixmap::fromImage(image)));
        })
        .disposed(disposeBag());
}

} // namespace velora
