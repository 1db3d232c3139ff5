/*
 * Stacks a fixed, localised subtitle above a title at the bottom of the header, and exposes one
 * binder through which a model sets the title text and both text colours. Until a model arrives
 * the title is empty.
 */
#include "CategoryCollectionViewHeader.h"

#include "kit/Localized.h"
#include "kit/TextField.h"

#include <QFont>
#include <QVBoxLayout>

namespace velora {

CategoryCollectionViewHeader::CategoryCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 40, 80, 30);
    // Takes up spare height, so both labels sit against the bottom margin.
    layout->addStretch(1);
    subtitleLabel_ = kit::TextField::label(kit::localized(QStringLiteral("Category")), this);
    subtitleLabel_->setObjectName(QStringLiteral("subtitleLabel"));
    titleLabel_ = kit::TextField::label({}, this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    QFont font = titleLabel_->font();
    font.setPointSize(30);
    font.setBold(true);
    titleLabel_->setFont(font);
    // A block narrowed to the window leaves a long title less than a line.
    titleLabel_->setWraps(true);
    layout->addWidget(subtitleLabel_);
    layout->addWidget(titleLabel_);
}

rx::Binder<ComponentModel> CategoryCollectionViewHeader::componentModel()
{
    return rx::Binder<ComponentModel>(this, [](CategoryCollectionViewHeader& header, const ComponentModel& model) {
        // Only the title text comes from the model; the subtitle keeps the word set in the
        // constructor.
        header.titleLabel_->setStringValue(model.title());
        header.titleLabel_->setTextColor(model.textColor());
        header.subtitleLabel_->setTextColor(model.textColor());
    });
}

} // namespace velora
