/*
 * Lays out the title, the play button and the edit button along the bottom of the header, and
 * fills in the title when a model arrives. The constructor creates the widgets; the title and the
 * accent colours are set only through componentModel(), so the label is empty until a first model
 * is sent.
 */
#include "LibraryViewHeader.h"

#include "Compendo/ComponentModel.h"
#include "UI/ImageButton.h"
#include "UI/SolidRoundedButton.h"
#include "kit/Image.h"
#include "kit/Localized.h"
#include "kit/TextField.h"
#include "rx/qt/Binder.h"

#include <QHBoxLayout>

namespace velora {

const QColor LibraryViewHeader::accentColor = QColor(0, 118, 255);
const QColor LibraryViewHeader::titleColor = QColor(48, 49, 51);

LibraryViewHeader::LibraryViewHeader(QWidget* parent) : QWidget(parent)
{
    titleLabel_ = kit::TextField::label({}, this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont font = titleLabel_->font();
    // Scales the label's own size, so a 10 point font becomes 24 points.
    font.setPointSizeF(font.pointSizeF() * 2.4);
    font.setBold(true);
    titleLabel_->setFont(font);
    playButton_ = new ImageButton(this);
    playButton_->setObjectName(QStringLiteral("playButton"));
    playButton_->setImage(kit::imageNamed(QStringLiteral("Play")));
    playButton_->setAccessibleName(kit::localized(QStringLiteral("Play")));
    actionButton_ = new SolidRoundedButton(this);
    actionButton_->setObjectName(QStringLiteral("actionButton"));

    // Title and buttons along the bottom of the band, in line with the grid's insets.
    auto* layout = new QHBoxLayout(this);
    // The side margins of 65 repeat the left and right values of sectionInsets() in
    // LibraryViewController; changing one place alone would put the title out of line with the
    // cells.
    layout->setContentsMargins(65, 0, 65, 24);
    layout->setSpacing(16);
    layout->addWidget(titleLabel_, 0, Qt::AlignBottom);
    layout->addWidget(playButton_, 0, Qt::AlignBottom);
    // Pushes the edit button to the right edge and keeps the title and the play button on the
    // left.
    layout->addStretch();
    layout->addWidget(actionButton_, 0, Qt::AlignBottom);
}

rx::AnyObserver<ComponentModel> LibraryViewHeader::componentModel()
{
    // Only the text comes from the model. The colours are the two constants above, unlike in the
    // section header, which takes them from its model.
    return rx::Binder<ComponentModel>(this, [](LibraryViewHeader& header, const ComponentModel& model) {
        header.actionButton_->setColor(accentColor);
        header.titleLabel_->setStringValue(model.title());
        header.titleLabel_->setTextColor(titleColor);
        header.playButton_->setColor(accentColor);
    });
}

kit::TextField* LibraryViewHeader::titleLabel() const
{
    return titleLabel_;
}

ImageButton* LibraryViewHeader::playButton() const
{
    return playButton_;
}

SolidRoundedButton* LibraryViewHeader::actionButton() const
{
    return actionButton_;
}

} // namespace velora
