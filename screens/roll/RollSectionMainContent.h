#pragma once

#include "screens/roll/RollSection.h"

namespace velora {

class RollViewModelMainSection;

// The pictures waiting in the Roll, with the shuffle switch in its header.
class RollSectionMainContent final : public RollSection {
public:
    RollSectionMainContent(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelMainSection> section);

    // Room below only when there are pictures.
    kit::EdgeInsets insets() const override;
    QSizeF itemSize() const override { return {180, 120}; }
    QSizeF headerSize() const override { return headerSize_; }
    double headerOffset() const override { return headerOffset_; }
    int numberOfItems() const override;
    std::shared_ptr<kit::CollectionViewItem> item(kit::CollectionView& collectionView, const kit::IndexPath& indexPath) override;
    QWidget* supplementary(kit::CollectionView& collectionView, const QString& kind, const kit::IndexPath& indexPath) override;

private:
    QSizeF headerSize_;
    double headerOffset_;
    std::shared_ptr<RollViewModelMainSection> section_;
};

} // namespace velora
