// How the keyboard goes through a collection view: one Tab stop per section, arrows between its
// items, Space and Return to press one.
#include "CollectionView.h"

#include "kit/Accessibility.h"
#include "kit/CollectionViewItem.h"
#include "kit/CollectionViewLayout.h"
#include "kit/FocusRing.h"
#include "kit/LayoutAttributes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <algorithm>
#include <limits>

namespace velora::kit {

namespace {

bool reachable(const QWidget& widget)
{
    return (askedFocusPolicy(widget) & Qt::TabFocus) && widget.isEnabled() && widget.isVisibleTo(widget.window());
}

// `stop` has the focus, itself or through its focus proxy.
bool holds(const QWidget* stop, const QWidget* focus)
{
    for (const QWidget* at = focus; at; at = at->parentWidget()) {
        if (at == stop)
            return true;
        if (at->focusProxy())
            break;
    }
    for (const QWidget* proxy = stop; proxy; proxy = proxy->focusProxy())
        if (proxy == focus)
            return true;
    return false;
}

CollectionView* enclosingCollection(const QWidget& widget)
{
    for (QWidget* ancestor = widget.parentWidget(); ancestor; ancestor = ancestor->parentWidget())
        if (auto* collection = qobject_cast<CollectionView*>(ancestor))
            return collection;
    return nullptr;
}

} // namespace

void CollectionView::prepareForKeyboard(QWidget& view, bool isItem)
{
    // An item the user selects with a click is pressed from the keyboard too; one that acts by
    // itself (a click recogniser) keeps its own press. An item holding a list of its own (a
    // carousel) is no control: its items are, and it is no stop of its own.
    if (isItem && selectable_ && !isPressable(view) && !view.findChild<CollectionView*>())
        makePressable(view, [this, target = QPointer<QWidget>(&view)] {
            if (const auto indexPath = itemHolding(target); indexPath && selection_ != std::set<IndexPath>{*indexPath})
                setSelection({*indexPath}, true);
        });
    if (isItem)
        showFocusRing(view);
    holdBackTabFocus(view);
    for (QWidget* child : view.findChildren<QWidget*>())
        holdBackTabFocus(*child);
}

std::optional<IndexPath> CollectionView::itemHolding(const QWidget* widget) const
{
    for (const QWidget* at = widget; at; at = at->parentWidget()) {
        if (at->parentWidget() == this) {
            for (const auto& [indexPath, item] : items_)
                if (item->isViewLoaded() && item->view() == at)
                    return indexPath;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

void CollectionView::appendStops(QWidget& element, QList<QWidget*>& stops)
{
    if (!element.isVisibleTo(window()))
        return;
    if (!element.focusProxy() && reachable(element))
        stops << &element;
    // The controls inside, in the order of the focus chain; a nested collection brings its own.
    QWidget* at = &element;
    while ((at = at->nextInFocusChain()) && at != &element && element.isAncestorOf(at)) {
        if (auto* nested = qobject_cast<CollectionView*>(at)) {
            stops << nested->tabStops();
            // Past the nested collection's own widgets.
            QWidget* last = at;
            while (last->nextInFocusChain() != &element && nested->isAncestorOf(last->nextInFocusChain()))
                last = last->nextInFocusChain();
            at = last;
            continue;
        }
        // A widget given Tab focus inside an item since is held back as well.
        holdBackTabFocus(*at);
        // As Qt's own chain does, a widget that hands its focus on is reached through the other.
        if (!at->focusProxy() && reachable(*at))
            stops << at;
    }
}

std::vector<CollectionView::KeyboardStop> CollectionView::keyboardStops()
{
    // A pass under way may hide the focused item, and Qt then asks for the next stop: that pass
    // is not run again from within.
    if (!passAttributes_)
        layoutSubtreeIfNeeded();
    std::vector<KeyboardStop> stops;
    const auto add = [&](QWidget& element) {
        QList<QWidget*> widgets;
        appendStops(element, widgets);
        for (QWidget* widget : widgets)
            stops.push_back({widget, {}, {}});
    };
    for (int section = 0; section < numberOfSections(); ++section) {
        std::vector<std::pair<QString, QWidget*>> supplementary;
        for (const auto& [key, view] : supplementaryViews_)
            if (key.indexPath.section == section && view)
                supplementary.emplace_back(key.kind, view.data());
        // A header or footer scrolled away is made again as the keyboard comes to it: of every
        // kind the layout has placed (a screen's own header over the sections too), in the order
        // they lie.
        const auto addAway = [&](bool footers) {
            const IndexPath at{section, 0};
            std::vector<std::pair<QRectF, QString>> away;
            for (const QString& kind : placedKinds_) {
                const bool made = std::any_of(supplementary.begin(), supplementary.end(),
                                              [&](const auto& element) { return element.first == kind; });
                if (made || (kind == elementKindSectionFooter) != footers || !layout_
                    || !layout_->layoutAttributesForSupplementaryView(kind, at))
                    continue;
                if (const QRectF frame = attributesFor({kind, at}).frame; !frame.isEmpty())
                    away.emplace_back(frame, kind);
            }
            std::stable_sort(away.begin(), away.end(),
                             [](const auto& a, const auto& b) { return a.first.top() < b.first.top(); });
            for (const auto& [frame, kind] : away)
                stops.push_back({nullptr, at, kind});
        };
        // Headers come before the items, footers after.
        addAway(false);
        for (const auto& [kind, view] : supplementary)
            if (kind != elementKindSectionFooter)
                add(*view);
        std::optional<IndexPath> chosen;
        for (const auto& [indexPath, item] : items_)
            if (indexPath.section == section && item->isViewLoaded() && item->view()->isVisibleTo(window())) {
                chosen = indexPath;
                break;
            }
        if (const auto remembered = keyboardItems_.find(section); remembered != keyboardItems_.end() && exists(remembered->second))
            chosen = remembered->second;
        if (!chosen && numberOfItems(section) > 0)
            chosen = IndexPath{section, 0};
        if (chosen) {
            if (const auto made = items_.find(*chosen); made != items_.end())
                add(*made->second->view());
            else
                stops.push_back({nullptr, *chosen, {}});
        }
        for (const auto& [kind, view] : supplementary)
            if (kind == elementKindSectionFooter)
                add(*view);
        addAway(true);
    }
    return stops;
}

QList<QWidget*> CollectionView::tabStops()
{
    QList<QWidget*> widgets;
    for (const KeyboardStop& stop : keyboardStops())
        if (stop.widget)
            widgets << stop.widget;
    return widgets;
}

bool CollectionView::focusStop(const KeyboardStop& stop, Qt::FocusReason reason)
{
    if (stop.widget) {
        stop.widget->setFocus(reason);
        return true;
    }
    // Shift+Tab comes into an element from its end: a carousel's arrows before its cards.
    const bool fromEnd = reason == Qt::BacktabFocusReason;
    return stop.kind.isEmpty() ? focusItem(stop.item, fromEnd) : focusSupplementary(stop.kind, stop.item, fromEnd);
}

bool CollectionView::focusFrom(const std::vector<KeyboardStop>& stops, std::ptrdiff_t from, int step, Qt::FocusReason reason)
{
    for (std::ptrdiff_t at = from; at >= 0 && at < std::ptrdiff_t(stops.size()); at += step)
        if (focusStop(stops[std::size_t(at)], reason))
            return true;
    return false;
}

bool CollectionView::focusSupplementary(const QString& kind, const IndexPath& indexPath, bool lastStop)
{
    // The focused item may scroll away meanwhile: the items Tab comes back to stay as they were.
    const auto remembered = keyboardItems_;
    const auto last = keyboardItem_;
    scrollToRect(attributesFor({kind, indexPath}).frame, ScrollPositions(NearestHorizontalEdge | NearestVerticalEdge), false);
    layoutSubtreeIfNeeded();
    updateVisibleElements();
    keyboardItems_ = remembered;
    keyboardItem_ = last;
    QWidget* view = supplementaryView(kind, indexPath);
    if (!view)
        return false;
    QList<QWidget*> stops;
    appendStops(*view, stops);
    if (stops.isEmpty())
        return false;
    (lastStop ? stops.last() : stops.first())->setFocus(lastStop ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

void CollectionView::parkFocus(QWidget& leaving)
{
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == &leaving || leaving.isAncestorOf(focus)))
        return;
    focusParked_ = true;
    const QScopedValueRollback guard(parking_, true);
    setFocus(Qt::OtherFocusReason);
}

void CollectionView::unparkFocus()
{
    if (!focusParked_)
        return;
    if (!hasFocus()) {
        focusParked_ = false;
        return;
    }
    // Back on the item the keyboard was at if it shows again, else on the first item shown; no
    // scroll from here.
    const auto focusShown = [this](const IndexPath& indexPath) {
        const auto found = items_.find(indexPath);
        if (found == items_.end() || !found->second->view()->isVisibleTo(window()))
            return false;
        QList<QWidget*> stops;
        appendStops(*found->second->view(), stops);
        if (stops.isEmpty())
            return false;
        focusParked_ = false;
        stops.first()->setFocus(Qt::OtherFocusReason);
        return true;
    };
    if (keyboardItem_ && focusShown(*keyboardItem_))
        return;
    for (const auto& [section, indexPath] : keyboardItems_)
        if (focusShown(indexPath))
            return;
    std::vector<IndexPath> shown;
    for (const auto& [indexPath, item] : items_)
        shown.push_back(indexPath);
    for (const IndexPath& indexPath : shown)
        if (focusShown(indexPath))
            return;
}

void CollectionView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (parking_)
        return;
    // The collection is the door of its stops: the keyboard goes on to the first or the last.
    const auto stops = keyboardStops();
    const bool backwards = event->reason() == Qt::BacktabFocusReason;
    if (!focusFrom(stops, backwards ? std::ptrdiff_t(stops.size()) - 1 : 0, backwards ? -1 : 1, event->reason()))
        leave(!backwards);
}

bool CollectionView::focusNextPrevChild(bool next)
{
    return moveFocus(QApplication::focusWidget(), next);
}

bool CollectionView::moveFocus(QWidget* from, bool next)
{
    const auto stops = keyboardStops();
    // Held here while its item was away: the keyboard goes on into the items.
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const int step = next ? 1 : -1;
    if (from == this && !stops.empty()) {
        focusParked_ = false;
        if (focusFrom(stops, next ? 0 : std::ptrdiff_t(stops.size()) - 1, step, reason))
            return true;
    }
    std::ptrdiff_t at = -1;
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i].widget && holds(stops[i].widget, from))
            at = std::ptrdiff_t(i);
    if (at >= 0 && focusFrom(stops, at + step, step, reason))
        return true;
    return leave(next);
}

bool CollectionView::leave(bool next)
{
    // A collection inside another leaves through the outer one, which knows what comes next.
    if (CollectionView* outer = enclosingCollection(*this)) {
        const QList<QWidget*> stops = tabStops();
        if (!stops.isEmpty())
            return outer->moveFocus(next ? stops.last() : stops.first(), next);
        return false;
    }
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    for (QWidget* at = next ? nextInFocusChain() : previousInFocusChain(); at && at != this;
         at = next ? at->nextInFocusChain() : at->previousInFocusChain()) {
        if (isAncestorOf(at) || at->window() != window() || !(at->focusPolicy() & Qt::TabFocus) || !at->isEnabled()
            || !at->isVisibleTo(window()) || at->focusProxy())
            continue;
        at->setFocus(reason);
        return true;
    }
    // Nothing else takes the focus: the keyboard goes round the collection.
    const auto stops = keyboardStops();
    return focusFrom(stops, next ? 0 : std::ptrdiff_t(stops.size()) - 1, next ? 1 : -1, reason);
}

std::optional<IndexPath> CollectionView::itemBeside(const IndexPath& from, int key) const
{
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        const IndexPath beside{from.section, from.item + (key == Qt::Key_Right ? 1 : -1)};
        return exists(beside) ? std::optional<IndexPath>(beside) : std::nullopt;
    }
    // Up and Down: the nearest item whose middle lies past this one's edge, in any section.
    const QRectF frame = attributesFor({QString(), from}).frame;
    const bool down = key == Qt::Key_Down;
    std::optional<IndexPath> nearest;
    double best = std::numeric_limits<double>::max();
    for (int section = 0; section < numberOfSections(); ++section)
        for (int item = 0; item < numberOfItems(section); ++item) {
            const IndexPath candidate{section, item};
            const QRectF other = attributesFor({QString(), candidate}).frame;
            const bool past = down ? other.center().y() > frame.bottom() : other.center().y() < frame.top();
            if (candidate == from || !past)
                continue;
            const double dy = std::abs(other.center().y() - frame.center().y());
            const double dx = std::abs(other.center().x() - frame.center().x());
            const double distance = dy * 4 + dx;
            if (distance < best) {
                best = distance;
                nearest = candidate;
            }
        }
    return nearest;
}

void CollectionView::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool arrow = key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down;
    const auto from = itemHolding(QApplication::focusWidget());
    if (!arrow || (event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier || !from) {
        QWidget::keyPressEvent(event);
        return;
    }
    const auto to = itemBeside(*from, key);
    if (!to || !focusItem(*to)) {
        // At the edge: an enclosing collection or scroll view may take the key.
        event->ignore();
        return;
    }
    event->accept();
}

bool CollectionView::focusItem(const IndexPath& indexPath, bool lastStop)
{
    scrollToItems({indexPath}, ScrollPositions(NearestHorizontalEdge | NearestVerticalEdge));
    layoutSubtreeIfNeeded();
    updateVisibleElements();
    const auto found = items_.find(indexPath);
    if (found == items_.end())
        return false;
    keyboardItems_[indexPath.section] = indexPath;
    keyboardItem_ = indexPath;
    QList<QWidget*> stops;
    appendStops(*found->second->view(), stops);
    if (stops.isEmpty())
        return false;
    (lastStop ? stops.last() : stops.first())->setFocus(Qt::OtherFocusReason);
    return true;
}

void CollectionView::trackFocus(QWidget* now)
{
    // A click or an arrow into an item makes it the one Tab comes back to.
    if (const auto indexPath = itemHolding(now)) {
        keyboardItems_[indexPath->section] = *indexPath;
        keyboardItem_ = indexPath;
    }
}

} // namespace velora::kit
