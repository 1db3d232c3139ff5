/*
 * Draws a section title in bold on a rounded plate at the left of its row. The constructor builds
 * the widget tree once; show() then only refreshes the text and the colours. Both show() and
 * resizeEvent() end in fitTitle(), because the room the plate needs depends on the title and the
 * room it gets depends on the row's width.
 */
#include "LibraryCollectionViewSectionHeader.h"

#include "UI/ColoredView.h"
#include "UI/SideMargins.h"
#include "kit/TextField.h"

#include <QHBoxLayout>

namespace velora {

namespace {

// Each fit starts from these full margins, not from those the layout has at the moment.
const QMargins margins(55, 0, 65, 0);

} // namespace

LibraryCollectionViewSectionHeader::LibraryCollectionViewSectionHeader(QWidget* parent)
    : ReactiveSupplementaryView<ComponentModel>(parent)
{
    plate_ = new ColoredView(this);
    plate_->setObjectName(QStringLiteral("plate"));
    plate_->setCornerRadius(6);
    textField_ = kit::TextField::label({}, plate_);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    textField_->setFont(font);
    auto* inside = new QHBoxLayout(plate_);
    inside->setContentsMargins(10, 3, 10, 3);
    inside->addWidget(textField_);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(margins);
    layout->addWidget(plate_, 0, Qt::AlignVCenter);
    // The stretch takes the leftover width, so the plate keeps its own size and stays on the left.
    layout->addStretch();
}

kit::TextField* LibraryCollectionViewSectionHeader::textField() const
{
    return textField_;
}

ColoredView* LibraryCollectionViewSectionHeader::plate() const
{
    return plate_;
}

void LibraryCollectionViewSectionHeader::show(const ComponentModel& model)
{
    value = model;
    textField_->setStringValue(model.title());
    textField_->setTextColor(model.textColor());
    const QColor main = model.dominantColor();
    // A main colour with alpha 0 leaves the plate without a background; from alpha 1 up the colour
    // is used as it is.
    plate_->setBackgroundColor(main.alpha() > 0 ? std::optional<QColor>(main) : std::nullopt);
    // A new title changes the plate's size hint without this view being resized, so the fit is
    // repeated here.
    fitTitle();
}

void LibraryCollectionViewSectionHeader::resizeEvent(QResizeEvent* event)
{
    ReactiveSupplementaryView<ComponentModel>::resizeEvent(event);
    fitTitle();
}

void LibraryCollectionViewSectionHeader::fitTitle()
{
    giveSideMarginsTo(*layout(), margins, width(), plate_->sizeHint().width());
}

} // namespace velora
