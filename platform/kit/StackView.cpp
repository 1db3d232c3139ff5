/*
 * Arranges child widgets held in three lists of guarded pointers, one list for each gravity area.
 * The methods that edit a list or a setting finish with changed(), which announces a new size hint
 * and asks for a layout; events filtered from the arranged views take the same path. A resize lays
 * out at once. sizeHint() and layout() measure with the same preferredSize and leave out hidden
 * views, so both must keep using those helpers to agree.
 */
#include "StackView.h"

#include <QChildEvent>
#include <QEvent>
#include <cmath>

namespace velora::kit {

namespace {
// The size hint within the view's own bounds (a fixed size wins).
QSize preferredSize(const QWidget& view)
{
    // The maximum is applied last and so wins. A hint of 80x20 on a view fixed at 50x50 gives
    // 50x50, and an invalid hint of -1 falls back to the minimum size.
    return view.sizeHint().expandedTo(view.minimumSize()).boundedTo(view.maximumSize());
}
} // namespace

StackView::StackView(Qt::Orientation orientation, QWidget* parent) : QWidget(parent), SelfLayout(static_cast<QWidget&>(*this)), orientation_(orientation) {}

void StackView::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    changed();
}

void StackView::setSpacing(double spacing)
{
    spacing_ = spacing;
    changed();
}

void StackView::setEdgeInsets(const QMargins& insets)
{
    insets_ = insets;
    changed();
}

void StackView::setAlignment(Alignment alignment)
{
    alignment_ = alignment;
    changed();
}

QList<QWidget*> StackView::arrangedSubviews() const
{
    QList<QWidget*> result;
    for (const auto& views : areas_)
        for (const auto& view : views)
            if (view)
                result.append(view);
    return result;
}

// Prepares a view for a place in the lists. It is first taken out of all areas, so adding a view
// again moves it instead of listing it twice; the caller then puts it in its new place.
void StackView::adopt(QWidget* view)
{
    for (auto& views : areas_)
        views.removeAll(view);
    // Qt hides a widget when its parent changes, so a newcomer must be shown again. A view that is
    // already a child keeps its hidden state.
    if (view->parentWidget() != this) {
        view->setParent(this);
        view->show();
    }
    // Installing the same filter again does not double it, so a view that only moves needs no
    // removal first.
    view->installEventFilter(this);
}

void StackView::addArrangedSubview(QWidget* view)
{
    adopt(view);
    area(Gravity::Leading).append(view);
    changed();
}

void StackView::insertArrangedSubview(QWidget* view, int index)
{
    adopt(view);
    // The index counts over all areas, as arrangedSubviews lists them.
    for (auto& views : areas_) {
        // With 2 leading and 1 centre view, index 3 becomes 1 in the centre area and lands at its
        // end. An index equal to an area's size stays in that area, a negative one counts as 0,
        // and one past the end goes to the trailing area. The view itself was removed before
        // counting.
        if (index <= views.size()) {
            views.insert(std::max(0, index), view);
            changed();
            return;
        }
        index -= views.size();
    }
    area(Gravity::Trailing).append(view);
    changed();
}

void StackView::forget(QWidget* view)
{
    for (auto& views : areas_)
        views.removeAll(view);
    view->removeEventFilter(this);
}

void StackView::removeArrangedSubview(QWidget* view)
{
    forget(view);
    changed();
}

void StackView::setViews(const QList<QWidget*>& views, Gravity gravity)
{
    // The outgoing views lose their filter first; adopt() gives it back to those that are also in
    // the new list.
    for (const auto& old : area(gravity))
        if (old)
            old->removeEventFilter(this);
    // Built apart from the area, because adopt() removes each view from all areas, this one
    // included.
    QList<QPointer<QWidget>> fresh;
    for (QWidget* view : views) {
        adopt(view);
        fresh.append(view);
    }
    area(gravity) = fresh;
    changed();
}

QList<QWidget*> StackView::views(Gravity gravity) const
{
    QList<QWidget*> result;
    for (const auto& view : areas_[int(gravity) - 1])
        if (view)
            result.append(view);
    return result;
}

QList<QWidget*> StackView::shown(const QList<QPointer<QWidget>>& views) const
{
    // Tests isHidden and not isVisible: the latter is false for every child while the window is
    // not yet shown, which would make the size hint empty.
    QList<QWidget*> result;
    for (const auto& view : views)
        if (view && !view->isHidden())
            result.append(view);
    return result;
}

void StackView::changed()
{
    updateGeometry();
    setNeedsLayout();
}

bool StackView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::ChildRemoved: {
        // Taken out of the stack view (reparented or deleted): out of the arrangement too.
        auto* child = static_cast<QChildEvent*>(event)->child();
        // A deleted child has already cleared its guarded pointer, so null entries go too. The
        // child is only compared by address, since it may be half destroyed.
        for (auto& views : areas_)
            views.removeIf([child](const QPointer<QWidget>& view) { return !view || view == child; });
        changed();
        break;
    }
    case QEvent::Resize:
        setNeedsLayout();
        layoutIfNeeded();
        break;
    default: break;
    }
    return QWidget::event(event);
}

bool StackView::eventFilter(QObject*, QEvent* event)
{
    // The ToParent events also come while the stack view itself is not on screen. Returning false
    // lets the view handle the event as usual.
    if (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent
        || event->type() == QEvent::LayoutRequest)
        changed();
    return false;
}

QSize StackView::sizeHint() const
{
    int length = 0;
    int breadth = 0;
    int count = 0;
    for (const auto& views : areas_)
        for (QWidget* view : shown(views)) {
            length += along(preferredSize(*view));
            breadth = std::max(breadth, across(preferredSize(*view)));
            ++count;
        }
    length += int(std::lround(spacing_ * std::max(0, count - 1)));
    const QSize content = orientation_ == Qt::Horizontal ? QSize(length, breadth) : QSize(breadth, length);
    // Views of 40x20 and 60x30 in a row with spacing 8 and insets of 10 give 108x30 inside, 128x50
    // in all.
    return content.grownBy(insets_);
}

void StackView::layout()
{
    const QRect inner = rect().marginsRemoved(insets_);
    const bool horizontal = orientation_ == Qt::Horizontal;
    const int start = horizontal ? inner.left() : inner.top();
    // QRect's right() and bottom() name the last pixel inside, so one is added to get an exclusive
    // end.
    const int end = horizontal ? inner.right() + 1 : inner.bottom() + 1;
    const int crossStart = horizontal ? inner.top() : inner.left();
    const int crossLength = horizontal ? inner.height() : inner.width();
    const int gap = int(std::lround(spacing_));

    auto lengthOf = [&](const QList<QWidget*>& views) {
        int total = 0;
        for (QWidget* view : views)
            total += along(preferredSize(*view));
        return total + gap * std::max<int>(0, views.size() - 1);
    };
    auto place = [&](const QList<QWidget*>& views, int position) {
        for (QWidget* view : views) {
            const QSize hint = preferredSize(*view);
            const int length = along(hint);
            // Limiting the breadth to the room available keeps the offsets below from going
            // negative.
            int breadth = std::min(across(hint), crossLength);
            int offset = 0;
            switch (alignment_) {
            case Alignment::Leading: break;
            case Alignment::Center: offset = (crossLength - breadth) / 2; break;
            case Alignment::Trailing: offset = crossLength - breadth; break;
            case Alignment::Fill: breadth = crossLength; break;
            }
            const QRect frame = horizontal ? QRect(position, crossStart + offset, length, breadth)
                                           : QRect(crossStart + offset, position, breadth, length);
            setViewFrame(*view, frame);
            position += length + gap;
        }
    };

    const auto leading = shown(areas_[0]);
    const auto centre = shown(areas_[1]);
    const auto trailing = shown(areas_[2]);
    const int leadingEnd = start + lengthOf(leading) + (leading.isEmpty() ? 0 : gap);
    const int trailingStart = end - lengthOf(trailing);
    place(leading, start);
    place(trailing, trailingStart);
    // The centre area sits in the middle, pushed aside by the others where they would overlap.
    const int centreLength = lengthOf(centre);
    // From 0 to 300 with gap 8, a leading length of 100 and a trailing one of 50, a centre of 100
    // would start at 100; it is pushed to 108, within the limit of 142. The trailing limit is
    // applied last, so it wins where room is short.
    int centreStart = start + (end - start - centreLength) / 2;
    centreStart = std::min(std::max(centreStart, leadingEnd), trailingStart - gap - centreLength);
    place(centre, centreStart);
}

} // namespace velora::kit
