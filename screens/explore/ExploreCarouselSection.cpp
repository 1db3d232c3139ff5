#include "ExploreCarouselSection.h"

#include "foundation/Fatal.h"
#include "kit/CollectionView.h"
#include "screens/explore/ExploreCarouselCollectionViewItem.h"

namespace velora {

ExploreCarouselSection::ExploreCarouselSection(ExploreViewModel::SectionViewModel viewModel) : viewModel_(std::move(viewModel)) {}

std::shared_ptr<kit::CollectionViewItem> ExploreCarouselSection::itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                                           const kit::IndexPath& indexPath)
{
    auto item = collectionView.makeItem<ExploreCarouselCollectionViewItem>(
        kit::reuseIdentifier<ExploreCarouselCollectionViewItem>(), indexPath);
    if (item) {
        item->setSection(shared_from_this());
        item->bindSectionInset(sectionInset());
    }
    return item;
}

QWidget* ExploreCarouselSection::viewForSupplementaryElementOfKind(kit::CollectionView&, const QString&, const kit::IndexPath&)
{
    fatal(QStringLiteral("undefined "));
}

void ExploreCarouselSection::sectionInsets(kit::CollectionView&, ExploreCollectionViewLayout&, const kit::EdgeInsets& insets)
{
    sectionInset_.onNext(insets);
}

} // namespace velora
