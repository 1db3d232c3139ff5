#include "CategoryListCollectionViewHeader.h"

#include "kit/Localized.h"
#include "kit/TextField.h"

#include <QFont>
#include <QVBoxLayout>

namespace velora {

CategoryListCollectionViewHeader::CategoryListCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(80, 40, 80, 30);
    layout->addStretch(1);
    auto* title = kit::TextField::label(kit::localized(QStringLiteral("Categories")), this);
    title->setObjectName(QStringLiteral("titleLabel"));
    QFont font = title->font();
    font.setPointSize(30);
    font.setBold(true);
    title->setFont(font);
    // A block narrowed to the window leaves a long title less than a line.
    title->setWraps(true);
    layout->addWidget(title);
}

} // namespace velora
