/*
 * Places views and runs the layouts that wait for it. One hook shared by the whole program, while
 * set, takes each placement over from setGeometry. setNeedsLayout raises a flag and queues a pass,
 * and layoutSubtreeIfNeeded walks the tree to run waiting layouts at once.
 */
#include "ViewFrame.h"

#include <QPointer>
#include <QWidget>

namespace velora::kit {

namespace {
ViewFrameHook& hook()
{
    static ViewFrameHook current;
    return current;
}
} // namespace

void setViewFrame(QWidget& view, const QRect& frame)
{
    if (hook())
        hook()(view, frame);
    else
        view.setGeometry(frame);
}

void setViewFrameHook(ViewFrameHook next)
{
    hook() = std::move(next);
}

void layoutSubtreeIfNeeded(QWidget& root)
{
    // Outer views first: their layout sizes the inner ones.
    if (auto* node = dynamic_cast<SelfLayout*>(&root))
        node->layoutIfNeeded();
    // Helpers that place the view itself (edge pins) are its child objects.
    for (QObject* child : root.children())
        if (auto* node = dynamic_cast<SelfLayout*>(child); node && !child->isWidgetType())
            node->layoutIfNeeded();
    for (QObject* child : root.children())
        if (auto* view = qobject_cast<QWidget*>(child); view && !view->isWindow())
            layoutSubtreeIfNeeded(*view);
}

void SelfLayout::setNeedsLayout()
{
    if (needsLayout_)
        return;
    // Raised before queueing, so three requests in a row queue one call.
    needsLayout_ = true;
    QMetaObject::invokeMethod(&self_, [self = QPointer<QWidget>(&self_), this] {
        if (self)
            layoutIfNeeded();
    }, Qt::QueuedConnection);
}

void SelfLayout::layoutIfNeeded()
{
    if (!needsLayout_)
        return;
    // Cleared before layout() runs, so a request made during it queues another pass instead of
    // being lost.
    needsLayout_ = false;
    layout();
}

} // namespace velora::kit
