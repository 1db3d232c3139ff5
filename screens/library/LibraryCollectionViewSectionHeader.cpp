#include "LibraryCollectionViewSectionHeader.h"

#include "kit/TextField.h"

#include <QHBoxLayout>

namespace velora {

LibraryCollectionViewSectionHeader::LibraryCollectionViewSectionHeader(QWidget* parent)
    : ReactiveSupplementaryView<ComponentModel>(parent)
{
    textField_ = kit::TextField::label({}, this);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    font.setPointSizeF(font.pointSizeF() * 1.3);
    font.setBold(true);
    textField_->setFont(font);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(65, 0, 65, 0);
    layout->addWidget(textField_, 0, Qt::AlignVCenter);
    layout->addStretch();
}

kit::TextField* LibraryCollectionViewSectionHeader::textField() const
{
    return textField_;
}

void LibraryCollectionViewSectionHeader::show(const ComponentModel& model)
{
    value = model;
    textField_->setStringValue(model.title());
    textField_->setTextColor(model.textColor());
}

} // namespace velora
