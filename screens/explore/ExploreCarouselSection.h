#pragma once

#include "rx/BehaviorSubject.h"
#include "screens/explore/ExploreSection.h"

#include <memory>

namespace velora {

// A carousel section: one item, the band of cards, whose inner insets follow the centring
// margin the layout reports.
class ExploreCarouselSection final : public ExploreSection, public std::enable_shared_from_this<ExploreCarouselSection> {
public:
    explicit ExploreCarouselSection(ExploreViewModel::SectionViewModel viewModel);

    const ExploreViewModel::SectionViewModel& viewModel() const override { return viewModel_; }
    int numberOfItems() const override { return 1; }
    ExploreSectionStyle style() const override { return ExploreSectionStyle::carousel; }
    int numberOfInnerItems() const { return int(viewModel_.items().size()); }
    // The current insets, then each later report.
    rx::Observable<kit::EdgeInsets> sectionInset() const { return sectionInset_.asObservable(); }

    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override;
    // Never asked: a carousel has no header.
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath) override;
    // The band handles its own selections.
    void didSelectItemsAt(kit::CollectionView&, const kit::IndexPath&) override {}
    void sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                       const kit::EdgeInsets& insets) override;

private:
    rx::BehaviorSubject<kit::EdgeInsets> sectionInset_{kit::EdgeInsets{}};
    ExploreViewModel::SectionViewModel viewModel_;
};

} // namespace velora
