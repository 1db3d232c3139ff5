#pragma once

#include "kit/IndexPath.h"

#include <QString>
#include <memory>

class QWidget;

namespace velora::kit {

class CollectionView;
class CollectionViewItem;

// What a collection view shows. It asks at its layout passes only (see CollectionView).
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;

    virtual int numberOfSections(CollectionView&) { return 1; }
    virtual int numberOfItems(CollectionView& collectionView, int section) = 0;
    // Usually an item from makeItem(); null is fatal.
    virtual std::shared_ptr<CollectionViewItem> itemForRepresentedObjectAt(CollectionView& collectionView,
                                                                           const IndexPath& indexPath) = 0;
    // Usually a view from makeSupplementaryView(); the collection view adopts it. Null is fatal.
    virtual QWidget* viewForSupplementaryElementOfKind(CollectionView& collectionView, const QString& kind,
                                                       const IndexPath& indexPath);
};

} // namespace velora::kit
