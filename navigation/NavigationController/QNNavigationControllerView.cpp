/*
 * Keeps the child views stretched over the container, tells the delegate about each show inside a
 * kit::Window, and hands controller-owned views back before the container is destroyed.
 */
#include "QNNavigationControllerView.h"

#include "animation/Engine.h"
#include "kit/ViewController.h"
#include "kit/Window.h"

#include <QResizeEvent>

namespace velora {

QNNavigationControllerView::QNNavigationControllerView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_NoSystemBackground);
}

QNNavigationControllerView::~QNNavigationControllerView()
{
    // QWidget's destructor deletes the children it still has, so a view that belongs to a
    // controller must lose its parent here first; other children go down with the container.
    for (auto* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (kit::ViewController::owning(*child)) {
            child->hide();
            child->setParent(nullptr);
        }
    }
}

void QNNavigationControllerView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (delegate_ && qobject_cast<kit::Window*>(window()))
        delegate_->controllerViewDidMoveToWindow(*this, window());
}

void QNNavigationControllerView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A view in motion keeps the frame its animation gives it.
    for (auto* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (!child->isWindow() && !animation::animationForKey(*child, QStringLiteral("navAnimation")))
            child->setGeometry(rect());
    }
}

} // namespace velora
