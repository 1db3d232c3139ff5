/*
 * Lays out the collection's title and its four buttons in one row at the bottom of the band, and
 * colours them from the collection's model. The two observers each store their value and call
 * setup(), which repaints everything from model_ and favorited_, so they may fire in either order.
 * arrange() runs after each resize and each repaint, and moves the title between the row and the
 * column as the width allows.
 */
#include "LibraryCollectionViewBodyHeader.h"

#include "Compendo/StatusButton.h"
#include "Tolvek/Color.h"
#include "UI/SolidRoundedButton.h"
#include "UI/TooltipButton.h"
#include "kit/Event.h"
#include "kit/Image.h"
#include "kit/TextField.h"
#include "rx/qt/Binder.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace velora {

namespace {

// Sets the alpha to 0.8 rather than scaling it, so a fully transparent colour would come out as a
// visible tint. setup() checks the alpha before calling this for that reason.
QColor faded(QColor color)
{
    color.setAlphaF(0.8f);
    return color;
}

} // namespace

LibraryCollectionViewBodyHeader::LibraryCollectionViewBodyHeader(QWidget* parent) : QWidget(parent)
{
    textField_ = kit::TextField::label({}, this);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    // The size scales with the default font: 13 points become 31.2.
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setBold(true);
    textField_->setFont(font);
    actionButton_ = new SolidRoundedButton(this);
    actionButton_->setObjectName(QStringLiteral("actionButton"));
    queueButton_ = new StatusButton(this);
    queueButton_->setObjectName(QStringLiteral("queueButton"));
    favoriteButton_ = new TooltipButton(this);
    favoriteButton_->setObjectName(QStringLiteral("favoriteButton"));
    favoriteButton_->setTitle(QStringLiteral("♥"));
    shareButton_ = new TooltipButton(this);
    shareButton_->setObjectName(QStringLiteral("shareButton"));
    shareButton_->setImage(kit::imageNamed(QStringLiteral("Share")));
    // The share action fires on the press, not on the release.
    shareButton_->sendActionOn(kit::Event::LeftMouseDown);
    for (auto* button : {static_cast<QWidget*>(queueButton_.data()), static_cast<QWidget*>(favoriteButton_.data()),
                         static_cast<QWidget*>(shareButton_.data())})
        button->setMinimumSize(36, 36);

    textField_->setWraps(true);

    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(65, 0, 65, 24);
    column_->setSpacing(12);
    // The stretch takes index 0 of the column and pushes the row down; arrange() relies on that
    // index.
    column_->addStretch();
    // Made without a parent, since addLayout() below hands it to column_.
    row_ = new QHBoxLayout;
    row_->setSpacing(12);
    row_->addWidget(textField_, 0, Qt::AlignBottom);
    row_->addStretch();
    row_->addWidget(queueButton_, 0, Qt::AlignBottom);
    row_->addWidget(favoriteButton_, 0, Qt::AlignBottom);
    row_->addWidget(shareButton_, 0, Qt::AlignBottom);
    row_->addWidget(actionButton_, 0, Qt::AlignBottom);
    column_->addLayout(row_);
    // There is no model yet, so this first pass leaves the title empty and the colours
    // transparent.
    setup();
}

void LibraryCollectionViewBodyHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void LibraryCollectionViewBodyHeader::arrange()
{
    // The room the row leaves its title: the row less the buttons and the spacing between them.
    int buttons = 0;
    // Each button costs its hinted width plus one spacing. Four buttons of 36 with a spacing of 12
    // take 192, so a band 900 wide with side margins of 65 leaves 900 - 130 - 192 = 578 for the
    // title.
    for (const QWidget* button : {static_cast<QWidget*>(queueButton_.data()), static_cast<QWidget*>(favoriteButton_.data()),
                                  static_cast<QWidget*>(shareButton_.data()), static_cast<QWidget*>(actionButton_.data())})
        buttons += button->sizeHint().width() + row_->spacing();
    const QMargins margins = column_->contentsMargins();
    const int room = width() - margins.left() - margins.right() - buttons;
    // A title exactly as wide as the room stays in the row.
    const bool above = textField_->sizeHint().width() > room;
    // A title missing from the row is already above it. Returning when the wanted place is the
    // current one avoids moving the widget on every resize.
    if (above == (row_->indexOf(textField_) < 0))
        return;
    if (above) {
        row_->removeWidget(textField_);
        // Index 1 lies between the stretch and the button row.
        column_->insertWidget(1, textField_);
    } else {
        column_->removeWidget(textField_);
        // Index 0 puts the title back before the row's stretch, with the same alignment as in the
        // constructor.
        row_->insertWidget(0, textField_, 0, Qt::AlignBottom);
    }
}

kit::TextField* LibraryCollectionViewBodyHeader::textField() const
{
    return textField_;
}

SolidRoundedButton* LibraryCollectionViewBodyHeader::actionButton() const
{
    return actionButton_;
}

StatusButton* LibraryCollectionViewBodyHeader::queueButton() const
{
    return queueButton_;
}

TooltipButton* LibraryCollectionViewBodyHeader::favoriteButton() const
{
    return favoriteButton_;
}

TooltipButton* LibraryCollectionViewBodyHeader::shareButton() const
{
    return shareButton_;
}

rx::AnyObserver<ComponentModel> LibraryCollectionViewBodyHeader::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](LibraryCollectionViewBodyHeader& header, const ComponentModel& model) {
        header.model_ = model;
        header.setup();
    });
}

rx::AnyObserver<bool> LibraryCollectionViewBodyHeader::favoriteState()
{
    return rx::Binder<bool>(this, [](LibraryCollectionViewBodyHeader& header, bool favorited) {
        header.favorited_ = favorited;
        header.setup();
    });
}

void LibraryCollectionViewBodyHeader::setup()
{
    // Round buttons without a colour show their plain dark image; the title and the solid Edit
    // button need one.
    const QColor title = model_ ? model_->textColor() : QColor(Qt::transparent);
    const QColor main = model_ ? model_->dominantColor() : QColor(Qt::transparent);
    // Without a visible main colour the second stays transparent too, because faded() would
    // otherwise make it 80 percent opaque.
    const QColor second = model_ && main.alpha() > 0 ? faded(main) : QColor(Qt::transparent);
    textField_->setTextColor(title);
    // The text has to be set before arrange(), which measures the title's size hint.
    textField_->setStringValue(model_ ? model_->title() : QString());
    arrange();
    actionButton_->setColor(title);
    for (TooltipButton* button : {static_cast<TooltipButton*>(queueButton_.data()), shareButton_.data()}) {
        button->setMainColor(main);
        button->setSecondColor(second);
    }
    // Gold replaces the collection's colour while it is a favourite; clearing the flag brings that
    // colour back on the next pass.
    favoriteButton_->setMainColor(favorited_ ? gold() : main);
    favoriteButton_->setSecondColor(favorited_ ? faded(gold()) : second);
}

} // namespace velora
