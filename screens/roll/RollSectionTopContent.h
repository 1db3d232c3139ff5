/*
 * Lays out the desktop pictures as a grid of fixed 180 by 120 cells under a header whose size and
 * offset the creator passes in; counts and cells come from a shared view model.
 */
#pragma once

#include "screens/roll/RollSection.h"

namespace velora {

class RollViewModelTopSection;

// The pictures now on the desktops.
class RollSectionTopContent final : public RollSection {
public:
    RollSectionTopContent(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelTopSection> section);

    // The third value is the bottom edge: no room is added below the last row.
    kit::EdgeInsets insets() const override { return {65, 80, 0, 80}; }
    QSizeF itemSize() const override { return {180, 120}; }
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    int numberOfItems() const override;
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    // Must not be null, because the list is read through it on each count and cell request.
    std::shared_ptr<RollViewModelTopSection> section_;
};

} // namespace velora
