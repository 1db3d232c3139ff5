/*
 * Supplies the single band item of a carousel section and turns the margins reported by the layout
 * into insets for its cards. The item subscribes to those insets, so later reports reach it
 * without a reload.
 */
#include "ExploreCarouselSection.h"

#include "foundation/Fatal.h"
#include "kit/CollectionView.h"
#include "screens/explore/ExploreCarouselCollectionViewItem.h"

#include <algorithm>

namespace velora {

ExploreCarouselSection::ExploreCarouselSection(ExploreViewModel::SectionViewModel viewModel) : viewModel_(std::move(viewModel)) {}

std::shared_ptr<kit::CollectionViewItem> ExploreCarouselSection::itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                                           const kit::IndexPath& indexPath)
{
    auto item = collectionView.makeItem<ExploreCarouselCollectionViewItem>(
        kit::reuseIdentifier<ExploreCarouselCollectionViewItem>(), indexPath);
    if (item) {
        // shared_from_this() needs the section to be owned by a shared_ptr already.
        item->setSection(shared_from_this());
        // The subject replays its latest value, so a band made after a layout pass still starts
        // with the right insets.
        item->bindSectionInset(sectionInset());
    }
    return item;
}

QWidget* ExploreCarouselSection::viewForSupplementaryElementOfKind(kit::CollectionView&, const QString&, const kit::IndexPath&)
{
    // The layout creates no supplementary attributes for carousels.
    fatal(QStringLiteral("undefined "));
}

void ExploreCarouselSection::sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout&,
                                           const kit::EdgeInsets& insets)
{
    // The grid's margin, unless a card there would reach past the window: then the card is centred.
    const double width = collectionView.width();
    constexpr double card = ExploreCarouselCollectionViewItem::cardWidth;
    if (insets.left + card <= width && insets.right + card <= width) {
        sectionInset_.onNext(insets);
        return;
    }
    // At width 700 with side margins of 150, 150 + 600 passes the edge, so both become (700 - 600)
    // / 2 = 50. Below 600 the centred margin stops at 0.
    const double centred = std::max(0.0, (width - card) / 2);
    sectionInset_.onNext({insets.top, std::min(insets.left, centred), insets.bottom, std::min(insets.right, centred)});
}

} // namespace velora
