/*
 * Builds a header with one bold title label, fills it from a component model and reports clicks on
 * the title's text. The link is built on the label, so the label has to be made first; its place
 * is set on resize.
 */
#include "ExploreGridSupplementaryView.h"

#include "kit/TextField.h"
#include "screens/explore/ExploreSectionTitleLink.h"

#include <QFont>

namespace velora {

ExploreGridSupplementaryView::ExploreGridSupplementaryView(QWidget* parent) : ReactiveSupplementaryView(parent)
{
    textField_ = kit::TextField::label({}, this);
    textField_->setObjectName(QStringLiteral("textField"));
    QFont font = textField_->font();
    font.setPointSize(20);
    font.setBold(true);
    textField_->setFont(font);
    titleLink_ = new ExploreSectionTitleLink(*textField_);
}

rx::Observable<rx::Unit> ExploreGridSupplementaryView::titleClicks() const
{
    return titleLink_->clicks();
}

void ExploreGridSupplementaryView::resizeEvent(QResizeEvent* event)
{
    ReactiveSupplementaryView::resizeEvent(event);
    // The strip spans the header's width from 10 to 46 below its top, whatever the header's
    // height.
    textField_->setGeometry(0, 10, width(), 36);
}

void ExploreGridSupplementaryView::setValue(const std::optional<ComponentModel>& model)
{
    value = model;
    if (!model || !textField_)
        return;
    textField_->setStringValue(model->title());
    textField_->setTextColor(Qt::black);
}

} // namespace velora
