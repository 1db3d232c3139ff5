/*
 * Keeps the current sections in one relay, which the binders write and the data source and
 * delegate answers read. Each accepted value triggers a reload, and the collection view then asks
 * for counts, items and headers through the overrides. Binders also store type-erased
 * configuration callbacks, which must match the registered classes. Loading runs setupViews(),
 * installs the layout and the body-header container, and ends with setupBindings().
 */
#pragma once

#include "AbstractSectionViewHeaderContainer.h"
#include "AbstractSectionViewLayout.h"
#include "GridViewControllerBase.h"
#include "SectionViewModel.h"
#include "Tolvek/Undefined.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/NibLoading.h"
#include "rx/BehaviorRelay.h"
#include "rx/Observable.h"

#include <functional>
#include <memory>
#include <vector>

namespace velora {

// The base of the screens that show a grid in sections under one body header, over a parallax
// picture. A subclass binds its sections through items(itemType) and sectionHeaders(headerType)
// in setupViews() or setupBindings(); each binder writes into the sections on its own, so one
// stream bound to both reloads the grid twice per value.
template<SectionViewModel ViewModel, class Header>
class AbstractSectionViewController : public GridViewControllerBase {
public:
    using Section = typename ViewModel::Section;
    using Element = typename Section::Element;
    using Sections = std::vector<std::shared_ptr<Section>>;
    // The index is the item's position inside its section, not a count across the whole grid.
    template<class Item>
    using ConfigureItem = std::function<void(int, const std::shared_ptr<Section>&, const std::shared_ptr<Element>&, Item&)>;
    template<class View>
    using ConfigureHeader = std::function<void(int, const std::shared_ptr<Section>&, View&)>;
    // A binder takes its arguments in two steps, and nothing is subscribed until the second call
    // supplies the configuration.
    template<class Configure>
    using Binder = std::function<std::function<rx::Disposable(Configure)>(rx::Observable<Sections>)>;

    static constexpr double sectionHeaderHeight = 40;

    explicit AbstractSectionViewController(std::shared_ptr<ViewModel> viewModel)
        : GridViewControllerBase(QStringLiteral("AbstractSectionViewController"), kit::instantiateFromNib<Header>())
        , viewModel(std::move(viewModel))
    {
        // The callback needs both captures: the QPointer tells whether the controller still
        // exists, and the raw pointer gives access to its typed members.
        QPointer<QObject> self(this);
        // A behavior relay hands its current value to a new subscriber, so this already asks for a
        // reload with the empty list.
        sections_.asObservable()
            .subscribe([self, this](const Sections&) {
                if (self)
                    reloadNow();
            })
            .disposed(disposeBag);
    }
    // The bag belongs to a base class and would outlive this class's members. Replacing it here
    // ends the subscriptions while the relay and callbacks still exist.
    ~AbstractSectionViewController() override { disposeBag = rx::DisposeBag(); }

    const std::shared_ptr<ViewModel> viewModel;
    // The cast holds because the constructor hands the base a view instantiated as Header.
    Header* header() const { return static_cast<Header*>(headerView()); }
    Sections sections() const { return sections_.value(); }

    // Registers the item class and binds: items<Item>() (stream) (configuration).
    template<class Item>
    Binder<ConfigureItem<Item>> items()
    {
        // A nib takes precedence over plain class registration. Without a collection view nothing
        // is registered, although the identifier is still stored, so call this once the view has
        // its outlets.
        if (auto* view = collectionView()) {
            if (const auto itemNib = kit::nib<Item>())
                view->registerItemNib(*itemNib, kit::reuseIdentifier<Item>());
            else
                view->template registerItem<Item>();
        }
        // This changes at once, while the matching callback is stored only by the binder's second
        // call. Complete the binder before items are requested.
        itemIdentifier_ = kit::reuseIdentifier<Item>();
        QPointer<QObject> self(this);
        return [self, this](rx::Observable<Sections> source) {
            return [self, this, source](ConfigureItem<Item> configure) -> rx::Disposable {
                // A binder can be kept and called after the controller is gone; it then returns an
                // empty disposable without touching any member.
                if (!self)
                    return {};
                // The stored callback has one signature for every item class. Its static_cast
                // relies on itemIdentifier_ producing an Item, so the two must be changed
                // together.
                configureItem_ = [configure](int index, const std::shared_ptr<Section>& section,
                                             const std::shared_ptr<Element>& element, kit::CollectionViewItem& item) {
                    configure(index, section, element, static_cast<Item&>(item));
                };
                // Subscribe only after storing the callback: a source that emits immediately
                // triggers the reload inside this call.
                return bindSections(source);
            };
        };
    }

    // Registers the section-header class and binds: sectionHeaders<View>() (stream) (configuration).
    template<class View>
    Binder<ConfigureHeader<View>> sectionHeaders()
    {
        sectionHeaderIdentifier_ = kit::reuseIdentifier<View>();
        if (auto* view = collectionView()) {
            if (const auto headerNib = kit::nib<View>())
                view->registerSupplementaryNib(*headerNib, kit::elementKindSectionHeader, sectionHeaderIdentifier_);
            else
                view->template registerSupplementaryView<View>(kit::elementKindSectionHeader);
        }
        QPointer<QObject> self(this);
        return [self, this](rx::Observable<Sections> source) {
            return [self, this, source](ConfigureHeader<View> configure) -> rx::Disposable {
                if (!self)
                    return {};
                // As with items, this cast is valid only while sectionHeaderIdentifier_ names the
                // same View class.
                configureSectionHeader_ = [configure](int index, const std::shared_ptr<Section>& section, QWidget& view) {
                    configure(index, section, static_cast<View&>(view));
                };
                return bindSections(source);
            };
        };
    }

    // Data source and delegate answers.
    int numberOfSections(kit::CollectionView&) override { return static_cast<int>(sections_.value().size()); }
    // A section index outside the current list counts as empty.
    int numberOfItems(kit::CollectionView&, int section) override
    {
        const auto found = sectionAt(section);
        return found ? static_cast<int>(found->items().size()) : 0;
    }
    std::shared_ptr<kit::CollectionViewItem> itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                       const kit::IndexPath& indexPath) override
    {
        auto item = collectionView.makeItem(itemIdentifier_, indexPath);
        if (const auto found = sectionAt(indexPath.section)) {
            // One local list serves both the bounds check and the access, so the two can't
            // disagree.
            const auto elements = found->items();
            // If the section or element no longer exists, the item is returned without being
            // configured.
            if (item && indexPath.item >= 0 && std::size_t(indexPath.item) < elements.size())
                configureItem_(indexPath.item, found, elements[std::size_t(indexPath.item)], *item);
        }
        return item;
    }
    QWidget* viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath) override
    {
        // The body header is not part of any section's data, so it goes through the shared header
        // container and skips the configuration callback.
        if (kind == AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind)
            return headerContainer(collectionView, kind, kit::reuseIdentifier<AbstractSectionViewHeaderContainer>(),
                                   indexPath);
        if (kind == kit::elementKindSectionHeader) {
            QWidget* view = collectionView.makeSupplementaryView(kind, sectionHeaderIdentifier_, indexPath);
            if (const auto found = sectionAt(indexPath.section); found && view)
                configureSectionHeader_(indexPath.section, found, *view);
            return view;
        }
        return undefined<QWidget*>(QStringLiteral("supplementary kind %1").arg(kind));
    }
    void didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths) override
    {
        // Only the path handed back here is acted on, so selecting several items at once sends a
        // single selected() event.
        const auto first = deselectAll(collectionView, indexPaths);
        if (!first)
            return;
        if (const auto found = sectionAt(first->section)) {
            const auto elements = found->items();
            if (first->item >= 0 && std::size_t(first->item) < elements.size())
                elements[std::size_t(first->item)]->selected().onNext({});
        }
    }
    std::optional<kit::EdgeInsets> insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int section) override
    {
        // The top inset of section 0 also sets the body header's height in
        // AbstractSectionViewLayout, so changing it resizes that header.
        return section == 0 ? headerInsets() : sectionInsets();
    }
    std::optional<QSizeF> referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&, int) override
    {
        // AbstractGridViewLayout later replaces this width with its block width, while the height
        // stays in force.
        return QSizeF(collectionView() ? collectionView()->width() : 0, sectionHeaderHeight);
    }

protected:
    // Layout values, read once when the view loads.
    virtual double layoutOffset() const { return 0; }
    // With the default spacing, four default items take 4 * 180 + 3 * 40 = 840, exactly the grid
    // layout's minimum block width.
    virtual QSizeF itemSize() const { return {180, 180}; }
    virtual QSizeF minSpacing() const { return {40, 40}; }
    // Unlike the three values above, the insets are read again whenever the layout asks for them.
    virtual kit::EdgeInsets headerInsets() const { return {240, 80, 30, 80}; }
    virtual kit::EdgeInsets sectionInsets() const { return {0, 80, 30, 80}; }

    void viewDidLoad() override
    {
        GridViewControllerBase::viewDidLoad();
        // Runs before the layout is installed, so a section stream bound here can request a reload
        // before the layout below is in place.
        setupViews();
        auto layout = makeLayout(itemSize(), minSpacing(), layoutOffset());
        if (auto* view = collectionView()) {
            view->setCollectionViewLayout(layout);
            view->template registerSupplementaryView<AbstractSectionViewHeaderContainer>(
                AbstractSectionViewLayout::BodyHeaderSupplementaryViewKind);
        }
        if (scrollView())
            scrollView()->setDelegate(this);
        // Runs last, so streams bound here deliver their first value to a view with its layout and
        // body-header class ready.
        setupBindings();
    }
    virtual void setupViews() {}
    virtual void setupBindings() {}

private:
    // Returns null for an index out of range. The shared pointer keeps the section alive for the
    // caller even if a new list replaces the current one meanwhile.
    std::shared_ptr<Section> sectionAt(int index) const
    {
        const Sections current = sections_.value();
        return index >= 0 && std::size_t(index) < current.size() ? current[std::size_t(index)] : nullptr;
    }
    rx::Disposable bindSections(const rx::Observable<Sections>& source)
    {
        // The relay is captured instead of the controller, so forwarding never reaches through a
        // destroyed controller. Binders share this relay: with different streams, the latest value
        // replaces the whole list. The caller owns the returned disposable.
        return source.subscribe([relay = sections_](const Sections& value) { relay.accept(value); });
    }

    rx::BehaviorRelay<Sections> sections_{Sections{}};
    // Until a binder registers a class, items and section headers come from unregistered names.
    QString itemIdentifier_ = QStringLiteral("CollectionViewItem");
    // The default does nothing but must be callable, because invoking an empty std::function
    // throws.
    std::function<void(int, const std::shared_ptr<Section>&, const std::shared_ptr<Element>&, kit::CollectionViewItem&)>
        configureItem_ = [](int, const std::shared_ptr<Section>&, const std::shared_ptr<Element>&, kit::CollectionViewItem&) {};
    QString sectionHeaderIdentifier_ = QStringLiteral("SectionHeaderPlaceholder");
    std::function<void(int, const std::shared_ptr<Section>&, QWidget&)> configureSectionHeader_ =
        [](int, const std::shared_ptr<Section>&, QWidget&) {};
};

} // namespace velora
