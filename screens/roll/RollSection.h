#pragma once

#include "kit/EdgeInsets.h"
#include "kit/IndexPath.h"

#include <QSizeF>
#include <QString>
#include <memory>

class QWidget;

namespace velora {

namespace kit {
class CollectionView;
class CollectionViewItem;
} // namespace kit

// One section of the Roll screen's list: what the collection view and its layout ask of it.
class RollSection {
public:
    virtual ~RollSection() = default;

    virtual kit::EdgeInsets insets() const = 0;
    virtual QSizeF itemSize() const = 0;
    virtual QSizeF headerSize() const = 0;
    virtual double headerOffset() const = 0;
    virtual int numberOfItems() const = 0;
    virtual std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) = 0;
    virtual QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) = 0;
};

} // namespace velora
