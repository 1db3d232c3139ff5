/*
 * Serves one section to a collection view out of its own view model: the item count, filled cells
 * and a filled header. The cell and header types have to be registered on a collection view
 * through registerIn before a section asks that view to make them. Cells take the component model
 * of the entry at their index, the header takes the section's own, and clicks on the header's
 * title go back to the view model.
 */
#pragma once

#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/LayoutAttributes.h"
#include "kit/NibLoading.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "screens/explore/ExploreSection.h"

namespace velora {

// A section drawn as a block of `Cell` items over a `Header` that frames the block. The header
// is answered whatever kind is asked, and its title opens the whole section; reported insets
// change nothing.
template<class Cell, class Header, ExploreSectionStyle Style>
class ExploreGridLikeSection : public ExploreSection {
public:
    explicit ExploreGridLikeSection(ExploreViewModel::SectionViewModel viewModel) : viewModel_(std::move(viewModel)) {}

    static void registerIn(kit::CollectionView& collectionView)
    {
        // A cell type with a nib is registered under the identifier that
        // itemForRepresentedObjectAt asks for; one without is registered by its type alone.
        if (const auto cellNib = kit::nib<Cell>())
            collectionView.registerItemNib(*cellNib, kit::reuseIdentifier<Cell>());
        else
            collectionView.template registerItem<Cell>();
        collectionView.template registerSupplementaryView<Header>(kit::elementKindSectionHeader);
    }

    const ExploreViewModel::SectionViewModel& viewModel() const override { return viewModel_; }
    int numberOfItems() const override { return int(viewModel_.items().size()); }
    ExploreSectionStyle style() const override { return Style; }

    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override
    {
        auto item = collectionView.makeItem<Cell>(kit::reuseIdentifier<Cell>(), indexPath);
        // An index outside the entries leaves the item without a new value instead of reading past
        // them: with 3 entries, index 3 or -1 skips setValue.
        if (item && indexPath.item >= 0 && indexPath.item < numberOfItems())
            item->setValue(viewModel_.items()[std::size_t(indexPath.item)].componentModel());
        return item;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString&,
                                               const kit::IndexPath& indexPath) override
    {
        auto* header = dynamic_cast<Header*>(
            collectionView.makeSupplementaryView(kit::elementKindSectionHeader, kit::reuseIdentifier<Header>(), indexPath));
        if (header) {
            header->setValue(viewModel_.componentModel());
            // The subscription lives in the header's bag, so it lasts until that bag is emptied,
            // not until this section goes. The lambda therefore holds its own view model and not a
            // pointer to the section.
            header->titleClicks()
                .subscribe([model = viewModel_](rx::Unit) { model.didSelectTitle(); })
                .disposed(header->disposeBag);
        }
        return header;
    }
    void sectionInsets(kit::CollectionView&, ExploreCollectionViewLayout&, const kit::EdgeInsets&) override {}

private:
    ExploreViewModel::SectionViewModel viewModel_;
};

} // namespace velora
