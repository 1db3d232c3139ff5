/*
 * Builds a card with a picture above a title strip and fills it from a model. loadView() creates
 * the widgets and registers them with the item, setValue() then colours and fills them, and
 * prepareForReuse() takes the picture away again. Nothing is filled until the view has been
 * loaded.
 */
#include "ExploreCarouselElementCollectionViewItem.h"

#include "Compendo/PictureLoading.h"
#include "UI/ColoredView.h"
#include "kit/ImageView.h"
#include "kit/TextField.h"

#include <QFont>

namespace velora {

namespace {

constexpr int titleStripHeight = 56;

// The card's root: the picture fills it, the title strip runs along its bottom.
class CardView : public ColoredView {
public:
    CardView()
    {
        setCornerRadius(8);
        imageView = new kit::ImageView(this);
        imageView->setObjectName(QStringLiteral("imageView"));
        imageView->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
        strip = new ColoredView(this);
        strip->setObjectName(QStringLiteral("titleColoredView"));
        textField = kit::TextField::label({}, strip);
        textField->setObjectName(QStringLiteral("textField"));
        QFont font = textField->font();
        font.setPointSize(16);
        font.setBold(true);
        textField->setFont(font);
    }
    // The strip keeps its fixed height and the picture gets the rest: a 600 x 340 card has a 284
    // high picture and the strip at y = 284. The text field is a child of the strip, so its
    // position counts from there.
    void place()
    {
        imageView->setGeometry(0, 0, width(), std::max(0, height() - titleStripHeight));
        strip->setGeometry(0, std::max(0, height() - titleStripHeight), width(), titleStripHeight);
        textField->setGeometry(20, 12, std::max(0, width() - 40), titleStripHeight - 24);
    }
    kit::ImageView* imageView;
    ColoredView* strip;
    kit::TextField* textField;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        ColoredView::resizeEvent(event);
        place();
    }
};

} // namespace

ExploreCarouselElementCollectionViewItem::ExploreCarouselElementCollectionViewItem() = default;

void ExploreCarouselElementCollectionViewItem::loadView()
{
    auto* card = new CardView;
    setImageView(card->imageView);
    setTextField(card->textField);
    titleColoredView_ = card->strip;
    setView(card);
}

void ExploreCarouselElementCollectionViewItem::setValue(const std::optional<ComponentModel>& model)
{
    ReactiveCollectionViewItem::setValue(model);
    auto* root = dynamic_cast<CardView*>(view());
    // An empty value goes to the base class only; the card keeps what it shows.
    if (!model || !root || !textField() || !titleColoredView_ || !imageView())
        return;
    // Qt holds back resize events while a widget is hidden, so the parts are placed here before
    // the picture is requested at the image view's size.
    root->place();
    showPicture(*imageView(), *model, imageView()->size()).disposed(disposeBag());
    root->setBackgroundColor(model->bottomColor());
    titleColoredView_->setBackgroundColor(model->bottomColor());
    textField()->setStringValue(model->title());
    // The title is drawn on the strip, over the white tab where the picture brings no colour.
    textField()->setTextColor(model->textColor(model->bottomColor().value_or(QColor(Qt::white))));
}

void ExploreCarouselElementCollectionViewItem::prepareForReuse()
{
    ReactiveCollectionViewItem::prepareForReuse();
    // Keeps the former entry's picture from showing while the next one loads.
    if (imageView())
        imageView()->setImage(QIcon());
}

} // namespace velora
