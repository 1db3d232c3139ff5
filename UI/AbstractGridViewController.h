#pragma once

#include "AbstractGridViewHeaderContainer.h"
#include "AbstractSectionViewLayout.h"
#include "GridViewControllerBase.h"
#include "GridViewModel.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/NibLoading.h"
#include "rx/BehaviorRelay.h"
#include "rx/Observable.h"
#include "rx/Schedulers.h"

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace velora {

// The base of every screen that shows one flat grid of `Cell` items under one large `Header`,
// over a parallax picture. A subclass overrides the layout values it wants, and in
// setupBindings() binds its element stream through items() with the code that fills one item.
//
// A count query of a non-empty grid that is not followed within 0.3 s by the making of an item
// reloads the grid again, so a reload after which no item was made is repeated (a grid that is
// off screen thus reloads every 0.3 s, counting only).
template<GridViewModel ViewModel, class Header, class Cell>
class AbstractGridViewController : public GridViewControllerBase {
public:
    using Element = typename ViewModel::Element;
    using Elements = std::vector<std::shared_ptr<Element>>;
    using Configure = std::function<void(int, const std::shared_ptr<Element>&, Cell&)>;

    static constexpr std::chrono::milliseconds forceReloadDelay{300};

    explicit AbstractGridViewController(std::shared_ptr<ViewModel> viewModel)
        : GridViewControllerBase(QStringLiteral("AbstractGridViewController"), kit::instantiateFromNib<Header>())
        , viewModel(std::move(viewModel))
    {
    }
    ~AbstractGridViewController() override
    {
        disposeBag = rx::DisposeBag();
        timerDisposeBag_ = rx::DisposeBag();
    }

    Header* header() const { return static_cast<Header*>(headerView()); }
    const std::shared_ptr<ViewModel> viewModel;
    rx::BehaviorRelay<Elements> elements{Elements{}};
    rx::PublishSubject<rx::Unit> forceReloadSubject;

    // Binds a stream of elements to the grid: items() (stream) (configuration) gives the
    // subscription. The stream must deliver on the main thread.
    std::function<std::function<rx::Disposable(Configure)>(rx::Observable<Elements>)> items()
    {
        QPointer<QObject> self(this);
        return [self, this](rx::Observable<Elements> source) {
            return [self, this, source](Configure configure) -> rx::Disposable {
                if (!self)
                    return {};
                configure_ = std::move(configure);
                return source.subscribe([relay = elements](const Elements& value) { relay.accept(value); });
            };
        };
    }

    // Data source and delegate answers.
    int numberOfItems(kit::CollectionView&, int) override
    {
        const auto count = static_cast<int>(elements.value().size());
        if (count > 0 && !timerPending_) {
            timerPending_ = true;
            QPointer<QObject> self(this);
            rx::Observable<int>::timer(forceReloadDelay, rx::Schedulers::main())
                .subscribe([self, this, subject = forceReloadSubject](int) {
                    if (self)
                        timerPending_ = false;
                    subject.onNext({});
                })
                .disposed(timerDisposeBag_);
        }
        return count;
    }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override
    {
        timerDisposeBag_ = rx::DisposeBag();
        timerPending_ = false;
        auto item = collectionView.makeItem<Cell>(kit::reuseIdentifier<Cell>(), indexPath);
        const Elements current = elements.value();
        if (item && indexPath.item >= 0 && std::size_t(indexPath.item) < current.size())
            configure_(indexPath.item, current[std::size_t(indexPath.item)], *item);
        if (item)
            showBackdrop(*item);
        return item;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString&,
                                               const kit::IndexPath& indexPath) override
    {
        return headerContainer(collectionView, kit::elementKindSectionHeader,
                               kit::reuseIdentifier<AbstractGridViewHeaderContainer>(), indexPath);
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView& collectionView, kit::CollectionViewLayout&,
                                                          int) override
    {
        return QSizeF(collectionView.width(), headerHeight());
    }
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override
    {
        const auto first = deselectAll(collectionView, indexPaths);
        const Elements current = elements.value();
        if (first && first->item >= 0 && std::size_t(first->item) < current.size())
            current[std::size_t(first->item)]->selected().onNext({});
    }

protected:
    // Layout values, read once in setupViews().
    virtual double layoutOffset() const { return 0; }
    virtual double headerHeight() const { return 240; }
    virtual QSizeF itemSize() const { return {180, 180}; }
    virtual QSizeF minSpacing() const { return {40, 40}; }
    virtual kit::EdgeInsets sectionInsets() const { return {40, 30, 30, 30}; }

    void viewDidLoad() override
    {
        GridViewControllerBase::viewDidLoad();
        setupViews();
        setupBindings();
    }
    // A subclass that overrides either calls the base version first.
    virtual void setupViews()
    {
        auto layout = makeLayout(itemSize(), minSpacing(), layoutOffset());
        layout->setSectionInset(sectionInsets());
        if (scrollView())
            scrollView()->setDelegate(this);
        if (auto* view = collectionView()) {
            view->setCollectionViewLayout(layout);
            if (const auto cellNib = kit::nib<Cell>())
                view->registerItemNib(*cellNib, kit::reuseIdentifier<Cell>());
            else
                view->template registerItem<Cell>();
            view->template registerSupplementaryView<AbstractGridViewHeaderContainer>(kit::elementKindSectionHeader);
        }
    }
    virtual void setupBindings()
    {
        QPointer<QObject> self(this);
        elements.asObservable()
            .subscribe([self, this](const Elements&) {
                if (self)
                    reloadNow();
            })
            .disposed(disposeBag);
        forceReloadSubject.asObservable()
            .subscribe([self, this](rx::Unit) {
                if (self)
                    reloadNow();
            })
            .disposed(disposeBag);
    }

private:
    Configure configure_ = [](int, const std::shared_ptr<Element>&, Cell&) {};
    bool timerPending_ = false;
    rx::DisposeBag timerDisposeBag_;
};

} // namespace velora
