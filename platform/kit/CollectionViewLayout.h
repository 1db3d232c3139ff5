#pragma once

#include "kit/LayoutAttributes.h"

#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <optional>
#include <vector>

namespace velora::kit {

class CollectionView;

enum class ScrollDirection { Vertical, Horizontal };

// Places a collection view's elements. The collection view calls prepare() before asking
// anything else after a reload or an invalidation; a layout reads counts from the collection
// view, which answers from what its data source last said and never asks it again here.
class CollectionViewLayout {
public:
    virtual ~CollectionViewLayout();

    // Null until the layout is installed in a collection view.
    CollectionView* collectionView() const { return collectionView_; }

    virtual void prepare();
    virtual QSizeF collectionViewContentSize() const = 0;
    // In the order the layout chooses; the collection view stacks by zIndex.
    virtual std::vector<LayoutAttributes> layoutAttributesForElements(const QRectF& rect) const = 0;
    virtual std::optional<LayoutAttributes> layoutAttributesForItem(const IndexPath& indexPath) const = 0;
    virtual std::optional<LayoutAttributes> layoutAttributesForSupplementaryView(const QString& kind,
                                                                                 const IndexPath& indexPath) const;
    // Asked on every scroll and resize with the rectangle of the collection view its clip shows.
    virtual bool shouldInvalidateLayout(const QRectF& newBounds);
    // The collection view prepares the layout again at its next pass.
    virtual void invalidateLayout();
    // The side that scrolls; the other one follows the clip.
    virtual ScrollDirection scrollDirection() const { return ScrollDirection::Vertical; }

private:
    friend class CollectionView;
    QPointer<CollectionView> collectionView_;
};

} // namespace velora::kit
