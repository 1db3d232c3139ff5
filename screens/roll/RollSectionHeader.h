/*
 * Describes a section made of a header alone: it reports fixed insets and no items, and hands out
 * a header view bound to the view model it shares.
 */
#pragma once

#include "screens/roll/RollSection.h"

namespace velora {

class RollViewModelHeader;

// The screen header: title, times and the player and settings buttons; no items.
class RollSectionHeader final : public RollSection {
public:
    RollSectionHeader(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelHeader> header);

    // The layout moves the header down by the top inset, here 90.
    kit::EdgeInsets insets() const override { return {90, 80, 0, 80}; }
    QSizeF itemSize() const override;
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    // Must stay 0, because itemSize() and item() end in a fatal error.
    int numberOfItems() const override { return 0; }
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView&, const kit::IndexPath&) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    // Shared ownership keeps the view model alive as long as the section.
    std::shared_ptr<RollViewModelHeader> header_;
};

} // namespace velora
