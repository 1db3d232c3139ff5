/*
 * Keeps child widgets for the elements its layout places in the visible rectangle. Data and layout
 * changes set flags and ask schedulePass() for a later runPass(), which counts, prepares, sizes
 * and places; scrolling and resizing go through boundsChanged(), which does this at once but
 * without counting. Both end in updateVisibleElements(), which trades widgets with the reuse pool
 * and the data source. While callDepth_ is above zero the data source or the layout is being
 * called, so reloads are put off and no pass starts. Selection is kept as index paths and so
 * outlives the widgets that show it.
 */
#include "CollectionView.h"

#include "foundation/Fatal.h"
#include "kit/ClipView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/CollectionViewElement.h"
#include "kit/CollectionViewItem.h"
#include "kit/CollectionViewLayout.h"
#include "kit/LayoutValues.h"
#include "kit/ScrollView.h"
#include "kit/ViewAlpha.h"
#include "rx/Schedulers.h"

#include <QApplication>
#include <QLayout>
#include <QMouseEvent>
#include <algorithm>

namespace velora::kit {

namespace {

QString describe(const IndexPath& indexPath)
{
    return QStringLiteral("(section %1, item %2)").arg(indexPath.section).arg(indexPath.item);
}

// Keeps a call into the data source or the layout counted, so a reload asked from it waits.
class CallScope {
public:
    // Counting rather than setting a flag lets scopes nest: the outer call stays marked when an
    // inner one ends.
    explicit CallScope(int& depth) : depth_(depth) { ++depth_; }
    ~CallScope() { --depth_; }
    CallScope(const CallScope&) = delete;
    CallScope& operator=(const CallScope&) = delete;

private:
    int& depth_;
};

} // namespace

QWidget* CollectionViewDataSource::viewForSupplementaryElementOfKind(CollectionView&, const QString&, const IndexPath&)
{
    // A data source without supplementary views can leave this as it is. If its layout places one
    // all the same, the null ends in fatal() in updateVisibleElements().
    return nullptr;
}

CollectionView::CollectionView(QWidget* parent) : QWidget(parent)
{
    // Tab enters at the stop the keyboard belongs to (focusInEvent); a click on empty space
    // leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { trackFocus(now); });
}

CollectionView::~CollectionView()
{
    scheduledPass_.dispose();
    // QObject drops connections in its own destructor, after the members of this class are gone,
    // so the clips are disconnected here while the object is still whole.
    for (const auto& connection : clipConnections_)
        disconnect(connection);
    // The layout is shared and may have been given to another collection view since; its pointer
    // is cleared only if it still leads here.
    if (layout_ && layout_->collectionView_ == this)
        layout_->collectionView_ = nullptr;
}

void CollectionView::setDataSource(CollectionViewDataSource* dataSource)
{
    dataSource_ = dataSource;
    reloadData();
}

void CollectionView::setCollectionViewLayout(std::shared_ptr<CollectionViewLayout> layout)
{
    // Given the same layout again, the pointer is cleared here and set back below.
    if (layout_ && layout_->collectionView_ == this)
        layout_->collectionView_ = nullptr;
    layout_ = std::move(layout);
    if (layout_)
        layout_->collectionView_ = this;
    // This does not mark the data stale: the next pass prepares the new layout with the counts
    // already read, unless a reload is waiting too.
    layoutInvalidated();
}

void CollectionView::registerItem(ItemFactory factory, const QString& identifier)
{
    pool_.registerItem(std::move(factory), identifier);
}

void CollectionView::registerItemNib(const Nib& nib, const QString& identifier)
{
    pool_.registerItemNib(nib, identifier);
}

void CollectionView::registerSupplementaryView(ViewFactory factory, const QString& kind, const QString& identifier)
{
    pool_.registerView(std::move(factory), kind, identifier);
}

void CollectionView::registerSupplementaryNib(const Nib& nib, const QString& kind, const QString& identifier)
{
    pool_.registerViewNib(nib, kind, identifier);
}

std::shared_ptr<CollectionViewItem> CollectionView::makeItem(const QString& identifier, const IndexPath& indexPath)
{
    bool made = false;
    auto item = pool_.takeItem(identifier, made);
    // A new item needs this view as its parent and stays hidden until updateVisibleElements() has
    // placed it and shows it.
    if (made) {
        item->view()->setParent(this);
        item->view()->hide();
    }
    // During a pass the frame comes from the attributes already collected, so the data source
    // fills a cell that has its final size.
    place(*item->view(), attributesFor({QString(), indexPath}));
    return item;
}

QWidget* CollectionView::makeSupplementaryView(const QString& kind, const QString& identifier,
                                               const IndexPath& indexPath)
{
    bool made = false;
    QWidget* view = pool_.takeView(kind, identifier, made);
    if (made) {
        view->setParent(this);
        view->hide();
    }
    place(*view, attributesFor({kind, indexPath}));
    return view;
}

void CollectionView::reloadData()
{
    // A reload asked from within a data source or layout call is only noted, and repeated at the
    // end of updateVisibleElements(). The counts and elements in use must not be thrown away under
    // the caller.
    if (callDepth_ > 0) {
        reloadDuringCall_ = true;
        return;
    }
    stale_ = true;
    schedulePass();
}

int CollectionView::numberOfItems(int section) const
{
    // A section out of range counts as empty, which is what exists() relies on to turn down its
    // items.
    return section >= 0 && section < numberOfSections() ? counts_[static_cast<size_t>(section)] : 0;
}

std::shared_ptr<CollectionViewItem> CollectionView::item(const IndexPath& indexPath) const
{
    const auto found = items_.find(indexPath);
    return found == items_.end() ? nullptr : found->second;
}

std::vector<std::shared_ptr<CollectionViewItem>> CollectionView::visibleItems() const
{
    std::vector<std::shared_ptr<CollectionViewItem>> visible;
    visible.reserve(items_.size());
    for (const auto& entry : items_)
        visible.push_back(entry.second);
    return visible;
}

std::vector<IndexPath> CollectionView::indexPathsForVisibleItems() const
{
    std::vector<IndexPath> paths;
    paths.reserve(items_.size());
    for (const auto& entry : items_)
        paths.push_back(entry.first);
    return paths;
}

QWidget* CollectionView::supplementaryView(const QString& kind, const IndexPath& indexPath) const
{
    const auto found = supplementaryViews_.find({kind, indexPath});
    // The result is also null when the entry is still there but its widget has been destroyed.
    return found == supplementaryViews_.end() ? nullptr : found->second.data();
}

bool CollectionView::needsLayout() const
{
    // A pass asked for by setNeedsLayout() leaves data and layout valid, so the request has to
    // count by itself.
    return passRequested_ || stale_ || !layoutValid_;
}

void CollectionView::setNeedsLayout()
{
    schedulePass();
}

void CollectionView::layoutSubtreeIfNeeded()
{
    // Inside a data source or layout call this does nothing, since a nested pass would change the
    // maps the outer one is working on.
    if (needsLayout() && callDepth_ == 0)
        runPass();
}

void CollectionView::layoutInvalidated()
{
    layoutValid_ = false;
    schedulePass();
}

void CollectionView::schedulePass()
{
    // The flag is set even when nothing can be scheduled: a hidden view keeps the request, and its
    // Show event calls this again. While one task is pending no second is added, so several
    // reloads in one turn share a pass.
    passRequested_ = true;
    if (!scheduledPass_.isDisposed() || !isVisible())
        return;
    // The view may be destroyed before the task runs, so the task holds it weakly.
    QPointer<CollectionView> self(this);
    scheduledPass_ = rx::Schedulers::mainAsync()->schedule([self] {
        if (self && self->passRequested_ && self->callDepth_ == 0)
            self->runPass();
    });
}

void CollectionView::runPass()
{
    // Both are cleared before the work starts, so a request made while the pass runs schedules
    // another pass instead of being wiped at the end.
    scheduledPass_.dispose();
    passRequested_ = false;
    if (!layout_)
        return;
    if (stale_) {
        stale_ = false;
        everPassed_ = true;
        // What shows belongs to the old data.
        while (!items_.empty())
            pool({QString(), items_.begin()->first});
        while (!supplementaryViews_.empty())
            pool(supplementaryViews_.begin()->first);
        readCounts();
        // Selection goes by position. If a section shrinks from 5 items to 3, item 4 is dropped,
        // while item 2 stays selected whatever it now shows. The delegate is not told.
        std::erase_if(selection_, [this](const IndexPath& path) { return !exists(path); });
        layoutValid_ = false;
    }
    if (!layoutValid_) {
        // Set before prepare(), so that an invalidation made from within it is not overwritten.
        layoutValid_ = true;
        // The side across the scroll direction must match the clip before prepare(), which may
        // arrange elements by it. The side along it depends on the content size and is set
        // afterwards.
        fitToClip(true);
        {
            const CallScope call(callDepth_);
            layout_->prepare();
        }
        fitToClip(false);
    }
    updateVisibleElements();
}

void CollectionView::readCounts()
{
    counts_.clear();
    if (!dataSource_)
        return;
    const CallScope call(callDepth_);
    // Negative answers, here and per section, count as zero; a negative number would turn into a
    // huge size in reserve().
    const int sections = std::max(0, dataSource_->numberOfSections(*this));
    counts_.reserve(static_cast<size_t>(sections));
    for (int section = 0; section < sections; ++section)
        counts_.push_back(std::max(0, dataSource_->numberOfItems(*this, section)));
}

void CollectionView::fitToClip(bool followOnly)
{
    // Outside a clip the view keeps the size its parent gives it.
    auto* clip = qobject_cast<ClipView*>(parentWidget());
    if (!clip || !layout_)
        return;
    const bool vertical = layout_->scrollDirection() == ScrollDirection::Vertical;
    QSize target = size();
    if (vertical)
        target.setWidth(clip->width());
    else
        target.setHeight(clip->height());
    if (!followOnly) {
        // With a clip 400 high, a vertical content height of 250.2 is rounded up to 251 and then
        // raised to 400, while 1000.5 gives 1001. Rounding up keeps the last row whole, and
        // QWIDGETSIZE_MAX is the largest side Qt allows a widget.
        const QSizeF content = checkedSize(layout_->collectionViewContentSize(), QStringLiteral("content size"));
        const auto length = [](double value) { return static_cast<int>(std::min<double>(std::ceil(value), QWIDGETSIZE_MAX)); };
        if (vertical)
            target.setHeight(std::max(length(content.height()), clip->height()));
        else
            target.setWidth(std::max(length(content.width()), clip->width()));
    }
    if (target == size())
        return;
    // The resize comes back through event() to boundsChanged(). The flag makes that return at
    // once, as the caller goes on to place the elements itself.
    fitting_ = true;
    resize(target);
    fitting_ = false;
}

QRectF CollectionView::clipBounds() const
{
    // The document sits at minus the scroll origin, so negating its position gives the clip in
    // this view's coordinates: at (0, -120) in a 300 by 400 clip, the result starts at (0, 120)
    // and is 300 by 400.
    if (auto* clip = qobject_cast<ClipView*>(parentWidget()))
        return QRectF(QPointF(-pos()), QSizeF(clip->size()));
    return QRectF(rect());
}

QRectF CollectionView::visibleRect() const
{
    if (!isVisible())
        return {};
    // Only the clips narrow it: their bounds changes are watched, whereas a container that moves
    // the view (a screen sliding in) or covers part of it tells nothing, and elements left out
    // for it would stay missing once it has moved on.
    QRect visible = rect();
    for (const QWidget* ancestor = parentWidget(); ancestor && !visible.isEmpty(); ancestor = ancestor->parentWidget()) {
        // The clip's top-left corner is mapped into this view's coordinates. Nested clips narrow
        // the result in turn, so a collection inside a scrolled page shows what both let through.
        if (qobject_cast<const ClipView*>(ancestor))
            visible &= QRect(mapFrom(ancestor, QPoint()), ancestor->size());
        if (ancestor->isWindow())
            break;
    }
    return visible.isEmpty() ? QRectF() : QRectF(visible);
}

void CollectionView::boundsChanged()
{
    if (fitting_ || callDepth_ > 0)
        return;
    // Without current counts nothing can be placed, so the work is left to a full pass, and an
    // open request for one is renewed.
    if (!layout_ || !everPassed_ || stale_) {
        if (passRequested_)
            schedulePass();
        return;
    }
    fitToClip(true);
    {
        const CallScope call(callDepth_);
        // The layout judges from the new clip bounds whether it has to prepare again. If not, and
        // no earlier invalidation is waiting, the prepared layout is used as it is.
        if (layout_->shouldInvalidateLayout(clipBounds()))
            layoutValid_ = false;
        if (!layoutValid_) {
            layoutValid_ = true;
            layout_->prepare();
        }
    }
    fitToClip(false);
    updateVisibleElements();
}

bool CollectionView::exists(const IndexPath& indexPath) const
{
    return indexPath.item >= 0 && indexPath.item < numberOfItems(indexPath.section);
}

LayoutAttributes CollectionView::attributesFor(const ElementKey& key) const
{
    // The attributes of the pass under way answer first, already checked. Other keys, and calls
    // outside a pass, go to the layout.
    if (passAttributes_) {
        if (const auto found = passAttributes_->find(key); found != passAttributes_->end())
            return found->second;
    }
    std::optional<LayoutAttributes> attributes;
    if (layout_) {
        attributes = key.kind.isEmpty() ? layout_->layoutAttributesForItem(key.indexPath)
                                        : layout_->layoutAttributesForSupplementaryView(key.kind, key.indexPath);
    }
    // With no layout, or no answer from it, the attributes are made from the key alone, so callers
    // need no empty case.
    if (!attributes)
        return key.kind.isEmpty() ? LayoutAttributes::forItem(key.indexPath)
                                  : LayoutAttributes::forSupplementaryView(key.kind, key.indexPath);
    attributes->frame = checkedFrame(attributes->frame, QStringLiteral("frame at %1").arg(describe(key.indexPath)));
    return *attributes;
}

void CollectionView::place(QWidget& view, const LayoutAttributes& attributes)
{
    const QRect frame = attributes.frame.toRect();
    // Compared first, so that an element that has not moved is spared a new geometry and layout.
    if (view.geometry() != frame) {
        view.setGeometry(frame);
        // A hidden view's layout waits for it to show; cells size what they load from their
        // subviews as soon as they are handed out.
        if (QLayout* layout = view.layout())
            layout->activate();
    }
    if (alphaValue(view) != attributes.alpha)
        setAlphaValue(view, attributes.alpha);
    // Elements of this type get the attributes on each placing, even when neither frame nor alpha
    // has changed.
    if (auto* element = dynamic_cast<CollectionViewElement*>(&view))
        element->apply(attributes);
}

// Works by difference: collects what the layout wants in the visible rectangle, pools what shows
// but is no longer wanted, then keeps or fetches the rest. It needs the counts of an earlier pass.
void CollectionView::updateVisibleElements()
{
    if (!layout_ || !everPassed_)
        return;
    const QRectF visible = visibleRect();
    std::map<ElementKey, LayoutAttributes> wanted;
    // A hidden or fully clipped view wants nothing, so the steps below put all its elements in the
    // pool.
    if (!visible.isEmpty()) {
        std::vector<LayoutAttributes> attributes;
        {
            const CallScope call(callDepth_);
            attributes = layout_->layoutAttributesForElements(visible);
        }
        for (auto& element : attributes) {
            // A supplementary element needs only a valid section, so an empty section can still
            // have a header. An item is checked against its section's count.
            const bool isItem = element.category == LayoutAttributes::Category::Item;
            // Only what the counts the data source gave allow is ever asked for.
            if (isItem ? !exists(element.indexPath)
                       : element.indexPath.section < 0 || element.indexPath.section >= numberOfSections())
                continue;
            element.frame = checkedFrame(element.frame, QStringLiteral("frame at %1").arg(describe(element.indexPath)));
            if (!isItem)
                placedKinds_.insert(element.representedElementKind);
            // If the layout names an element twice, the later attributes win. The map also puts
            // the elements in index path order, in which they are made and stacked below.
            wanted.insert_or_assign(ElementKey{isItem ? QString() : element.representedElementKind, element.indexPath},
                                    element);
        }
    }

    // The keys are gathered first because pool() erases from the maps walked here. Pooling comes
    // before making, so a cell that scrolls out can serve one that scrolls in.
    std::vector<ElementKey> leaving;
    for (const auto& entry : items_)
        if (!wanted.contains({QString(), entry.first}))
            leaving.push_back({QString(), entry.first});
    for (const auto& entry : supplementaryViews_)
        if (!wanted.contains(entry.first))
            leaving.push_back(entry.first);
    for (const auto& key : leaving)
        pool(key);

    bool added = false;
    // Lets makeItem() and makeSupplementaryView() find their frames while the data source is
    // asked. It points to a local map and so must be reset before this method returns.
    passAttributes_ = &wanted;
    for (const auto& [key, attributes] : wanted) {
        QWidget* view = nullptr;
        bool made = false;
        if (key.kind.isEmpty()) {
            if (const auto found = items_.find(key.indexPath); found != items_.end()) {
                view = found->second->view();
            } else {
                std::shared_ptr<CollectionViewItem> item;
                if (dataSource_) {
                    const CallScope call(callDepth_);
                    item = dataSource_->itemForRepresentedObjectAt(*this, key.indexPath);
                }
                if (!item)
                    fatal(QStringLiteral("The collection view's data source returned no item at %1").arg(describe(key.indexPath)));
                view = item->view();
                // setSelection() updates just the items shown, so one coming into view takes its
                // state from the stored selection.
                item->setSelected(selection_.contains(key.indexPath));
                items_.insert_or_assign(key.indexPath, std::move(item));
                added = made = true;
            }
        } else {
            // An entry whose widget has been destroyed counts as missing, and the data source is
            // asked again.
            if (const auto found = supplementaryViews_.find(key); found != supplementaryViews_.end() && found->second) {
                view = found->second;
            } else {
                if (dataSource_) {
                    const CallScope call(callDepth_);
                    view = dataSource_->viewForSupplementaryElementOfKind(*this, key.kind, key.indexPath);
                }
                if (!view)
                    fatal(QStringLiteral("The collection view's data source returned no view of kind %1 at %2")
                              .arg(key.kind, describe(key.indexPath)));
                supplementaryViews_.insert_or_assign(key, QPointer<QWidget>(view));
                added = made = true;
            }
        }
        // The data source may return a widget it did not get from makeItem() or
        // makeSupplementaryView(), and so with another parent.
        if (view->parentWidget() != this)
            view->setParent(this);
        if (made)
            prepareForKeyboard(*view, key.kind.isEmpty());
        place(*view, attributes);
        // Qt passes the focus on when the widget that holds it is hidden, so it has to be parked
        // before the element is hidden.
        if (attributes.isHidden)
            parkFocus(*view);
        view->setVisible(!attributes.isHidden);
    }
    passAttributes_ = nullptr;

    // Raising from the lowest zIndex to the highest leaves the highest on top. Items 0, 1 and 2
    // with zIndex 0, 1 and 0 are raised as 0, 2, 1; the stable sort keeps equal ones in index path
    // order.
    if (added) {
        std::vector<std::pair<int, QWidget*>> stack;
        for (const auto& [key, attributes] : wanted)
            if (QWidget* view = key.kind.isEmpty() ? items_[key.indexPath]->view() : supplementaryViews_[key].data())
                stack.emplace_back(attributes.zIndex, view);
        std::stable_sort(stack.begin(), stack.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : stack)
            entry.second->raise();
    }
    unparkFocus();

    // The flag is cleared first, and reloadData() schedules a pass rather than running it, so a
    // data source that asks for a reload on each call does not cause recursion.
    if (reloadDuringCall_) {
        reloadDuringCall_ = false;
        reloadData();
    }
}

void CollectionView::pool(const ElementKey& key)
{
    if (key.kind.isEmpty()) {
        const auto found = items_.find(key.indexPath);
        if (found == items_.end())
            return;
        // Taken out of the map before the focus moves and the view hides, so code run by those
        // steps no longer finds the item among those shown. The moved pointer keeps it alive until
        // the pool has it.
        auto item = std::move(found->second);
        items_.erase(found);
        parkFocus(*item->view());
        item->view()->hide();
        pool_.putItem(std::move(item));
        return;
    }
    const auto found = supplementaryViews_.find(key);
    if (found == supplementaryViews_.end())
        return;
    QPointer<QWidget> view = found->second;
    supplementaryViews_.erase(found);
    // A widget destroyed elsewhere leaves just its map entry to remove.
    if (!view)
        return;
    parkFocus(*view);
    view->hide();
    pool_.putView(view);
}

void CollectionView::watchClips()
{
    // The old connections go first; otherwise a clip that is still an ancestor would report each
    // change twice.
    for (const auto& connection : clipConnections_)
        disconnect(connection);
    clipConnections_.clear();
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* clip = qobject_cast<ClipView*>(ancestor))
            clipConnections_.push_back(connect(clip, &ClipView::boundsChanged, this, &CollectionView::boundsChanged));
}

bool CollectionView::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // ParentChange reaches only the widget whose own parent changed. A move further up hides
        // and shows this view too, so the chain of clips is read again here.
        watchClips();
        // Elements of a view that was hidden are brought up to date at the next turn.
        schedulePass();
        break;
    case QEvent::ParentChange:
        watchClips();
        break;
    case QEvent::Resize:
        boundsChanged();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void CollectionView::mousePressEvent(QMouseEvent* event)
{
    mouseDown(*event);
    // Accepted even when the view is not selectable, so the press does not travel on to the
    // parent.
    event->accept();
}

void CollectionView::mouseDown(QMouseEvent& event)
{
    if (event.button() != Qt::LeftButton || !selectable_)
        return;
    // childAt() finds the deepest widget, say a label in a cell. Climbing to the direct child of
    // this view gives the widget that items_ can know.
    QWidget* hit = childAt(event.position().toPoint());
    while (hit && hit->parentWidget() != this)
        hit = hit->parentWidget();
    for (const auto& [indexPath, item] : items_) {
        if (hit && item->view() == hit) {
            // Pressing the one selected item tells the delegate nothing. With items 1 and 2
            // selected, pressing 1 deselects 2. The return follows at once because the delegate
            // could change items_ during the call.
            if (selection_ != std::set<IndexPath>{indexPath})
                setSelection({indexPath}, true);
            return;
        }
    }
    // Reached from empty space and also from a press on a supplementary view.
    setSelection({}, true);
}

void CollectionView::setSelection(const std::set<IndexPath>& selection, bool notify)
{
    // Going from items 1 and 2 to items 2 and 3 removes 1 and adds 3, and item 2 is not touched.
    // Paths without a shown item change in the stored set alone.
    std::set<IndexPath> removed;
    std::set<IndexPath> added;
    std::set_difference(selection_.begin(), selection_.end(), selection.begin(), selection.end(),
                        std::inserter(removed, removed.end()));
    std::set_difference(selection.begin(), selection.end(), selection_.begin(), selection_.end(),
                        std::inserter(added, added.end()));
    selection_ = selection;
    for (const auto& path : removed)
        if (const auto shown = item(path))
            shown->setSelected(false);
    for (const auto& path : added)
        if (const auto shown = item(path))
            shown->setSelected(true);
    if (!notify || !delegate_)
        return;
    // The new selection is already stored, so the delegate can read it in both calls; deselection
    // is told first.
    if (!removed.empty())
        delegate_->didDeselectItemsAt(*this, removed);
    if (!added.empty())
        delegate_->didSelectItemsAt(*this, added);
}

void CollectionView::selectItems(const std::set<IndexPath>& indexPaths, ScrollPositions scrollPosition)
{
    // Adds to what is selected. Paths beyond the counts are skipped, so before the first pass,
    // when there are no counts, nothing is added.
    std::set<IndexPath> selection = selection_;
    for (const auto& path : indexPaths)
        if (exists(path))
            selection.insert(path);
    setSelection(selection, false);
    if (scrollPosition != None)
        scrollToItems(indexPaths, scrollPosition);
}

void CollectionView::deselectItems(const std::set<IndexPath>& indexPaths)
{
    std::set<IndexPath> selection = selection_;
    for (const auto& path : indexPaths)
        selection.erase(path);
    setSelection(selection, false);
}

ScrollView* CollectionView::enclosingScrollView() const
{
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* scrollView = qobject_cast<ScrollView*>(ancestor))
            return scrollView;
    return nullptr;
}

void CollectionView::scrollToItems(const std::set<IndexPath>& indexPaths, ScrollPositions position, bool animated)
{
    // Runs a waiting pass first, so that the counts and frames used below are current.
    layoutSubtreeIfNeeded();
    ScrollView* scrollView = enclosingScrollView();
    if (!layout_ || !scrollView)
        return;
    // Several items are treated as one rectangle around them all. If no path is left it stays
    // null, and scrollToRect() returns without moving.
    QRectF target;
    for (const auto& path : indexPaths)
        if (exists(path))
            target |= attributesFor({QString(), path}).frame;
    scrollToRect(target, position, animated);
}

void CollectionView::scrollToRect(const QRectF& target, ScrollPositions position, bool animated)
{
    ScrollView* scrollView = enclosingScrollView();
    if (target.isNull() || !scrollView)
        return;
    const QRectF visible = scrollView->documentVisibleRect();
    const QSizeF clip = scrollView->contentView()->size();
    QPointF origin = scrollView->contentOffset();
    // Along one axis: the start, the middle or the end of the target, or the nearer edge when
    // the target is not already in full view.
    const auto along = [](double current, double start, double end, double visibleStart, double visibleEnd,
                          double length, bool toStart, bool toMiddle, bool toEnd, bool nearest) {
        // Take a clip 100 long that shows 0 to 100 and a target from 250 to 290: the start gives
        // 250, the middle 220, the end 190, and the nearer edge 190 as well. If several flags are
        // set for an axis, the first tested wins.
        if (toStart)
            return start;
        if (toMiddle)
            return (start + end - length) / 2;
        if (toEnd)
            return end - length;
        if (nearest) {
            if (start < visibleStart)
                return start;
            if (end > visibleEnd)
                return end - length;
        }
        return current;
    };
    // A vertical edge is a left or right one and so steers x; a horizontal edge steers y. An axis
    // with no flag keeps its offset.
    origin.setX(along(origin.x(), target.left(), target.right(), visible.left(), visible.right(), clip.width(),
                      position & Left, position & CenteredHorizontally, position & Right, position & NearestVerticalEdge));
    origin.setY(along(origin.y(), target.top(), target.bottom(), visible.top(), visible.bottom(), clip.height(),
                      position & Top, position & CenteredVertically, position & Bottom, position & NearestHorizontalEdge));
    if (animated)
        scrollView->scrollAnimated(origin);
    else
        scrollView->scroll(origin);
}

} // namespace velora::kit
