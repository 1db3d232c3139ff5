#include "HeaderContainer.h"

#include <QResizeEvent>

namespace velora {

HeaderContainer::HeaderContainer(QWidget* parent) : QWidget(parent) {}

HeaderContainer::~HeaderContainer()
{
    if (containedView_ && containedView_->parentWidget() == this)
        containedView_->setParent(nullptr);
}

void HeaderContainer::setContainedView(QWidget* view)
{
    if (view == containedView_)
        return;
    if (containedView_ && containedView_->parentWidget())
        containedView_->setParent(nullptr);
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->show();
    }
    containedView_ = view;
}

// The view was given the bounds, so resizing with the container keeps it filling them.
void HeaderContainer::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (containedView_ && containedView_->parentWidget() == this)
        containedView_->setGeometry(rect());
}

} // namespace velora
