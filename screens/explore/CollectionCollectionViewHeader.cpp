/*
 * Lays out a collection's title over a row of three round buttons and colours them from two pieces
 * of state, the optional model and the favourite flag. The binders and prepareForReuse() only
 * change that state and then call setup(), which redraws from it, so the order in which the two
 * values arrive does not matter.
 */
#include "CollectionCollectionViewHeader.h"

#include "Tolvek/Color.h"
#include "kit/Event.h"
#include "kit/Image.h"
#include "kit/TextField.h"

#include <QFont>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velora {

namespace {

template<class Button>
Button* makeButton(const QString& name, const QString& image, QWidget* parent)
{
    auto* button = new Button(parent);
    button->setObjectName(name);
    // The queue and favourite buttons pass an empty name, so no image is looked up for them here.
    if (!image.isEmpty())
        button->setImage(kit::imageNamed(image));
    // Half of the 36-pixel side, which makes the button a circle; change both together.
    button->setCornerRadius(18);
    button->setFixedSize(36, 36);
    return button;
}

QColor withAlpha(QColor color, double alpha)
{
    // Replaces the colour's own alpha rather than scaling it: 0.5 becomes 0.8 when 0.8 is passed.
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

CollectionCollectionViewHeader::CollectionCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(80, 40, 80, 30);
    column->addStretch(1);
    titleLabel_ = kit::TextField::label({}, this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont font = titleLabel_->font();
    font.setPointSize(30);
    font.setBold(true);
    titleLabel_->setFont(font);
    // A block narrowed to the window leaves a long title less than a line.
    titleLabel_->setWraps(true);
    column->addWidget(titleLabel_);
    auto* row = new QHBoxLayout;
    row->setSpacing(12);
    queueButton_ = makeButton<StatusButton>(QStringLiteral("queueButton"), {}, this);
    favoriteButton_ = makeButton<TooltipButton>(QStringLiteral("favoriteButton"), {}, this);
    favoriteButton_->setTitle(QStringLiteral("♥"));
    shareButton_ = makeButton<TooltipButton>(QStringLiteral("shareButton"), QStringLiteral("Share"), this);
    // The picker opens on the press, not on the release.
    shareButton_->sendActionOn(kit::Event::LeftMouseDown);
    row->addWidget(queueButton_);
    row->addWidget(favoriteButton_);
    row->addWidget(shareButton_);
    row->addStretch(1);
    column->addLayout(row);
    // Comes last because setup() dereferences the title and all three buttons.
    setup();
}

rx::Binder<ComponentModel> CollectionCollectionViewHeader::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](CollectionCollectionViewHeader& header, const ComponentModel& model) {
        header.model_ = model;
        header.setup();
    });
}

rx::Binder<bool> CollectionCollectionViewHeader::favoriteState()
{
    return rx::Binder<bool>(this, [](CollectionCollectionViewHeader& header, bool favorited) {
        header.favorited_ = favorited;
        header.setup();
    });
}

void CollectionCollectionViewHeader::prepareForReuse()
{
    model_.reset();
    favorited_ = false;
    setup();
}

void CollectionCollectionViewHeader::setup()
{
    titleLabel_->setStringValue(model_ ? model_->title() : QString());
    // Round buttons without a colour show their plain dark image; the title needs one.
    const QColor first = model_ ? model_->dominantColor() : QColor(Qt::transparent);
    // Qt::transparent is black with alpha 0, so raising its alpha to 0.8 would show a dark colour;
    // a fully transparent first colour therefore keeps a transparent second.
    const QColor second = first.alpha() == 0 ? QColor(Qt::transparent) : withAlpha(first, 0.8);
    titleLabel_->setTextColor(model_ ? model_->textColor() : QColor(Qt::transparent));
    // The cast gives both entries the same pointer type, which the braced list needs. The
    // favourite button is left out because its colours also depend on the flag.
    for (TooltipButton* button : {static_cast<TooltipButton*>(queueButton_.data()), shareButton_.data()}) {
        button->setMainColor(first);
        button->setSecondColor(second);
    }
    // Gold wins over the model's colour, and shows even when no model is set.
    if (favorited_) {
        favoriteButton_->setMainColor(gold());
        favoriteButton_->setSecondColor(withAlpha(gold(), 0.8));
    } else {
        favoriteButton_->setMainColor(first);
        favoriteButton_->setSecondColor(second);
    }
}

} // namespace velora
