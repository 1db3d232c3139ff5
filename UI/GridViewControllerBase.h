#pragma once

#include "Compendo/ComponentModel.h"
#include "Compendo/ParallaxImageBackgroundView.h"
#include "UI/ScrollView.h"
#include "UI/ScrollViewDelegate.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewDataSource.h"
#include "kit/CollectionViewDelegate.h"
#include "kit/EdgeInsets.h"
#include "kit/ViewController.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QPointer>
#include <QSizeF>

namespace velora {

class AbstractSectionViewLayout;

// What the grid screens' base controllers share and what their nibs connect: the collection
// view, the scroll view that hosts it and the parallax picture behind it, the observers offered
// to subclasses and the parallax effect. Templates cannot carry Q_OBJECT, so the generic
// controllers build on this class.
class GridViewControllerBase : public kit::ViewController,
                               public kit::CollectionViewDataSource,
                               public kit::CollectionViewDelegate,
                               public ScrollViewDelegate {
    Q_OBJECT
public:
    ~GridViewControllerBase() override;

    kit::CollectionView* collectionView() const { return collectionView_; }
    // For nibs.
    void setOutlets(kit::CollectionView* collectionView, ScrollView* scrollView, ParallaxImageBackgroundView* backgroundView);

    // Each needs the view loaded.
    rx::AnyObserver<ComponentModel> backgroundComponentModel();
    rx::AnyObserver<bool> backgroundViewIsHidden();
    rx::AnyObserver<bool> scrollEnabled();

    void scrollViewDidScroll(ScrollView& scrollView) override;

    // The one header view, made at construction; it moves into whichever container the
    // collection view asks for.
    QWidget* headerView() const { return header_; }

protected:
    GridViewControllerBase(const QString& nibName, QWidget* header);

    ScrollView* scrollView() const { return scrollView_; }
    ParallaxImageBackgroundView* backgroundView() const { return backgroundView_; }

    // A layout from the given values, read once by the caller.
    std::shared_ptr<AbstractSectionViewLayout> makeLayout(const QSizeF& itemSize, const QSizeF& minSpacing,
                                                          double layoutOffset) const;
    // Reloads the collection view, still there, and lays it out at once.
    void reloadNow();
    // Deselects every given path and returns the first, if any.
    static std::optional<kit::IndexPath> deselectAll(kit::CollectionView& collectionView,
                                                     const std::set<kit::IndexPath>& indexPaths);
    // Tells a grid cell whose picture lies behind it: the background's, none before it has one.
    void showBackdrop(kit::CollectionViewItem& item) const;
    // A header container of `kind` holding the header.
    QWidget* headerContainer(kit::CollectionView& collectionView, const QString& kind, const QString& identifier,
                             const kit::IndexPath& indexPath);

    rx::DisposeBag disposeBag;

private:
    QPointer<kit::CollectionView> collectionView_;
    QPointer<ScrollView> scrollView_;
    QPointer<ParallaxImageBackgroundView> backgroundView_;
    QPointer<QWidget> header_;
    std::optional<ComponentModel> backdrop_;
};

} // namespace velora
