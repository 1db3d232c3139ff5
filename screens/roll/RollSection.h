#pragma once

#include "kit/EdgeInsets.h"
#include "kit/IndexPath.h"

#include <QSizeF>
#include <QString>
#include <limits>
#include <memory>

class QWidget;

namespace velora {

namespace kit {
class CollectionView;
class CollectionViewItem;
} // namespace kit

// Header sizes and offsets of the four sections.
namespace rollSectionMetrics {
constexpr double infinite = std::numeric_limits<double>::infinity();
inline const QSizeF headerSize{infinite, 60};
inline const QSizeF contentHeaderSize{infinite, 80};
inline const QSizeF introHeaderSize{infinite, 500};
constexpr double headerOffset = -60;
constexpr double topOffset = 0;
constexpr double mainOffset = -60;
constexpr double introOffset = 0;
} // namespace rollSectionMetrics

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
