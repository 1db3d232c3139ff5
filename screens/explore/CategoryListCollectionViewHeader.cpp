#include "CategoryListCollectionViewHeader.h"

#include "UI/SideMargins.h"
#include "kit/Accessibility.h"
#include "kit/Localized.h"
#include "kit/TextField.h"

#include <QFont>
#include <QVBoxLayout>
#include <algorithm>

namespace velora {

namespace {

const QMargins margins(80, 40, 80, 30);

} // namespace

CategoryListCollectionViewHeader::CategoryListCollectionViewHeader(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margins);
    layout->addStretch(1);
    auto* title = kit::TextField::label(kit::localized(QStringLiteral("Categories")), this);
    title_ = title;
    title->setObjectName(QStringLiteral("titleLabel"));
    kit::setAccessibilityRole(*title, QAccessible::Heading);
    QFont font = title->font();
    font.setPointSize(30);
    font.setBold(true);
    title->setFont(font);
    // A block narrowed to the window leaves a long title less than a line.
    title->setWraps(true);
    layout->addWidget(title);
}

void CategoryListCollectionViewHeader::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A word cannot wrap: narrower still, the margins give way to the longest.
    int longest = 0;
    for (const QString& word : title_->stringValue().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        longest = std::max(longest, title_->fontMetrics().horizontalAdvance(word) + 1);
    giveSideMarginsTo(*layout(), margins, width(), longest);
}

} // namespace velora
