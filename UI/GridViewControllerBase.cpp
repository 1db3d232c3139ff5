/*
 * Connects a grid screen's views and gives subclasses the shared parts of driving them. The nib
 * hands its views over through setOutlets(), which has to come before the observers are asked for,
 * as those use the views unchecked. A background model goes to the parallax view and then, kept in
 * backdrop_, to the visible grid cells; showBackdrop() gives the same model to a single cell. The
 * one header travels between containers through headerContainer().
 */
#include "GridViewControllerBase.h"

#include "AbstractSectionViewLayout.h"
#include "CommonViewNibs.h"
#include "Compendo/GridComponent.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "HeaderContainer.h"
#include "Rivulo/ReactiveSinks.h"
#include "ScrollFraction.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/ViewFrame.h"
#include "rx/qt/Binder.h"

namespace velora {

GridViewControllerBase::GridViewControllerBase(const QString& nibName, QWidget* header)
    : kit::ViewController(nibName), header_(header)
{
    registerCommonViewNibs();
}

// The header is ours wherever it sits; it goes before the view that may hold it.
GridViewControllerBase::~GridViewControllerBase()
{
    // Subscriptions end first, so that none of them acts on the header or the views while these
    // are taken apart.
    disposeBag = rx::DisposeBag();
    // If the header is already gone, the QPointer is null and the delete does nothing.
    delete header_.data();
    if (scrollView_)
        scrollView_->setDelegate(nullptr);
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

void GridViewControllerBase::setOutlets(kit::CollectionView* collectionView, ScrollView* scrollView,
                                        ParallaxImageBackgroundView* backgroundView)
{
    collectionView_ = collectionView;
    scrollView_ = scrollView;
    backgroundView_ = backgroundView;
}

rx::AnyObserver<ComponentModel> GridViewControllerBase::backgroundComponentModel()
{
    const auto background = backgroundView_->componentModel();
    const rx::Binder<ComponentModel> cells(this, [](GridViewControllerBase& self, const ComponentModel& model) {
        // Stored before the cells are told, because showBackdrop() reads backdrop_, for these
        // cells and for later ones.
        self.backdrop_ = model;
        if (self.collectionView_)
            for (const auto& item : self.collectionView_->visibleItems())
                self.showBackdrop(*item);
    });
    return rx::AnyObserver<ComponentModel>([background, cells](const ComponentModel& model) {
        background.onNext(model);
        cells.onNext(model);
    });
}

void GridViewControllerBase::showBackdrop(kit::CollectionViewItem& item) const
{
    if (auto* cell = dynamic_cast<GridComponent*>(&item))
        cell->setBackdrop(backdrop_);
}

rx::AnyObserver<bool> GridViewControllerBase::backgroundViewIsHidden()
{
    return rx::Binder<bool>(backgroundView_.data(), [](QWidget& view, bool hidden) { view.setHidden(hidden); });
}

rx::AnyObserver<bool> GridViewControllerBase::scrollEnabled()
{
    return reactive::scrollEnabled(*scrollView_);
}

void GridViewControllerBase::scrollViewDidScroll(ScrollView& scrollView)
{
    if (backgroundView_)
        backgroundView_->setScrollPosition(scrollFraction(scrollView.contentOffset().y(), scrollView.contentSize().height()));
}

std::shared_ptr<AbstractSectionViewLayout> GridViewControllerBase::makeLayout(const QSizeF& itemSize,
                                                                             const QSizeF& minSpacing,
                                                                             double layoutOffset) const
{
    auto layout = std::make_shared<AbstractSectionViewLayout>();
    layout->setItemSize(itemSize);
    // A spacing of 10 by 20 sets 10 between the items of a line and 20 between lines.
    layout->setMinimumInteritemSpacing(minSpacing.width());
    layout->setMinimumLineSpacing(minSpacing.height());
    layout->setLayoutOffset(layoutOffset);
    return layout;
}

void GridViewControllerBase::reloadNow()
{
    if (!collectionView_)
        return;
    collectionView_->reloadData();
    // Marking the layout as needed gives the next call work to do even when the reload alone would
    // not.
    collectionView_->setNeedsLayout();
    collectionView_->layoutSubtreeIfNeeded();
}

std::optional<kit::IndexPath> GridViewControllerBase::deselectAll(kit::CollectionView& collectionView,
                                                                  const std::set<kit::IndexPath>& indexPaths)
{
    collectionView.deselectItems(indexPaths);
    if (indexPaths.empty())
        return std::nullopt;
    // The set is sorted, so this is the lowest path in its order, not the one clicked first.
    return *indexPaths.begin();
}

QWidget* GridViewControllerBase::headerContainer(kit::CollectionView& collectionView, const QString& kind,
                                                 const QString& identifier, const kit::IndexPath& indexPath)
{
    // The cast is unchecked: `identifier` has to stand for a HeaderContainer.
    auto* container = static_cast<HeaderContainer*>(collectionView.makeSupplementaryView(kind, identifier, indexPath));
    // A widget has one parent, so this also takes the header out of the container that held it
    // before.
    container->setContainedView(header_);
    return container;
}

} // namespace velora
