/*
 * Describes a section that shows text only, through its header, with its size and offset fixed at
 * construction.
 */
#pragma once

#include "screens/roll/RollSection.h"

namespace velora {

// The explanation shown while nothing waits; no items.
class RollSectionIntro final : public RollSection {
public:
    RollSectionIntro(QSizeF headerSize, double headerOffset);

    // No room above, so the layout leaves the header at the section's start; 80 at the other
    // sides.
    kit::EdgeInsets insets() const override { return {0, 80, 80, 80}; }
    QSizeF itemSize() const override;
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    // Keeps the collection view from asking for an item, which would be fatal.
    int numberOfItems() const override { return 0; }
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView&, const kit::IndexPath&) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
};

} // namespace velora
