/*
 * Places a view inside its parent from four edge constraints, working out each axis on its own.
 * The constructor watches the constraints, the parent and the view; a change in them asks for a
 * layout, and layout() turns the active constraints and the size hint into a frame. The object is
 * a child of the view and goes with it.
 */
#include "EdgePins.h"

#include <QEvent>
#include <QWidget>
#include <cmath>

namespace velora::kit {

namespace {

// One axis: where the view starts and how long it is.
std::pair<int, int> place(int extent, int preferred, const LayoutConstraint& start, const LayoutConstraint& end)
{
    const int from = int(std::lround(start.constant()));
    const int to = int(std::lround(end.constant()));
    // Pinned at both ends, the length follows the parent and the preferred length is ignored:
    // extent 100 with insets 10 and 20 gives 70. Insets larger than the parent give 0, not a
    // negative length.
    if (start.isActive() && end.isActive())
        return {from, std::max(0, extent - from - to)};
    if (start.isActive())
        return {from, preferred};
    if (end.isActive())
        return {extent - to - preferred, preferred};
    return {(extent - preferred) / 2, preferred};
}

} // namespace

EdgePins& EdgePins::pin(QWidget& view, const QMargins& insets, Qt::Edges edges)
{
    // Earlier pins go first, or two objects would place the same view.
    delete view.findChild<EdgePins*>(QString(), Qt::FindDirectChildrenOnly);
    auto* pins = new EdgePins(view, insets, edges);
    pins->setNeedsLayout();
    return *pins;
}

EdgePins::EdgePins(QWidget& view, const QMargins& insets, Qt::Edges edges)
    : QObject(&view), SelfLayout(view), view_(view), top_(insets.top()), left_(insets.left()), bottom_(insets.bottom()),
      right_(insets.right())
{
    // Unpinned edges keep their inset as an inactive constraint, so activating one later uses that
    // value.
    top_.setActive(edges & Qt::TopEdge);
    left_.setActive(edges & Qt::LeftEdge);
    bottom_.setActive(edges & Qt::BottomEdge);
    right_.setActive(edges & Qt::RightEdge);
    for (LayoutConstraint* constraint : {&top_, &left_, &bottom_, &right_})
        connect(constraint, &LayoutConstraint::changed, this, [this] { setNeedsLayout(); });
    if (view.parentWidget())
        view.parentWidget()->installEventFilter(this);
    view.installEventFilter(this);
}

bool EdgePins::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view_.parentWidget() && event->type() == QEvent::Resize) {
        // The parent's new size is followed at once, within its resize event, rather than at a
        // later layout pass.
        setNeedsLayout();
        layoutIfNeeded();
    }
    // A view sized by its own content (a layout of fixed size) grows from its top left corner:
    // placed again once it has, so that the pinned edges keep their insets.
    if (watched == &view_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show))
        setNeedsLayout();
    return false;
}

void EdgePins::layout()
{
    QWidget* parent = view_.parentWidget();
    if (!parent)
        return;
    // A widget without a layout or a hint of its own reports an invalid size; its current size
    // stands in.
    const QSize hint = view_.sizeHint().isValid() ? view_.sizeHint() : view_.size();
    const auto [x, width] = place(parent->width(), hint.width(), left_, right_);
    const auto [y, height] = place(parent->height(), hint.height(), top_, bottom_);
    setViewFrame(view_, QRect(x, y, width, height));
}

} // namespace velora::kit
