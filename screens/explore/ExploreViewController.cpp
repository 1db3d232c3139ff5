/*
 * Shows the catalogue in a collection view and passes its data source, delegate and layout
 * questions to the section object at the given index. Data goes one way: models become
 * ExploreSection objects, enter the sections_ relay, and are copied into shown_ on the main
 * scheduler just before a reload. The collection view callbacks read shown_, so counts, items and
 * styles agree between reloads. loadView must have made the widgets before viewDidLoad registers
 * the item classes and subscribes.
 */
#include "ExploreViewController.h"

#include "UI/EmptyViewPlaceholder.h"
#include "UI/ScrollView.h"
#include "kit/CollectionView.h"
#include "kit/KeyEvent.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"
#include "screens/explore/ExploreCarouselCollectionViewItem.h"
#include "screens/explore/ExploreCircularSection.h"
#include "screens/explore/ExploreCollectionViewLayout.h"
#include "screens/explore/ExploreGridSection.h"
#include "screens/explore/ExploreRectangularSection.h"
#include "screens/explore/ExploreSection.h"
#include "screens/explore/ExploreViewModel.h"
#include "screens/explore/PlaceholderView.h"

#include <QVBoxLayout>

namespace velora {

ExploreViewController::ExploreViewController(std::shared_ptr<ExploreViewModel> viewModel) : viewModel_(std::move(viewModel)) {}

ExploreViewController::~ExploreViewController()
{
    // Subscriptions end first, so none can start a reload during teardown. The collection view is
    // then told to forget this controller, since it holds pointers to it and may live longer. The
    // test covers a view that was never loaded or is already gone.
    disposeBag_ = rx::DisposeBag();
    if (collectionView_) {
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

void ExploreViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("explore"));
    // A child widget does not paint its palette's Window colour unless auto-fill is on.
    root->setAutoFillBackground(true);
    QPalette palette = root->palette();
    palette.setColor(QPalette::Window, Qt::white);
    root->setPalette(palette);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(0, 0, 0, 0);
    scrollView_ = new ScrollView(root);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    collectionView_ = new kit::CollectionView;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    collectionView_->setSelectable(true);
    collectionView_->setCollectionViewLayout(std::make_shared<ExploreCollectionViewLayout>());
    scrollView_->setDocumentView(collectionView_);
    layout->addWidget(scrollView_);
    setView(root);
}

void ExploreViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    collectionView_->registerItem<ExploreCarouselCollectionViewItem>();
    ExploreRectangularSection::registerIn(*collectionView_);
    ExploreCircularSection::registerIn(*collectionView_);
    ExploreGridSection::registerIn(*collectionView_);
    // Comes last because subscribing can deliver at once: sections_ replays its current list, and
    // the reload that follows needs the data source and the registered items.
    setupBindings();
}

void ExploreViewController::setupBindings()
{
    // The section callback below is scheduled and may run late, so it holds a guarded pointer that
    // turns null with the controller.
    QPointer<ExploreViewController> self(this);
    // This chain captures copies of the builder and the relay, not the controller, so building a
    // list does not depend on the controller still being there.
    viewModel_->sections()
        .asObservable()
        .map([builder = builder_](const std::vector<ExploreViewModel::SectionViewModel>& models) {
            std::vector<std::shared_ptr<ExploreSection>> sections;
            sections.reserve(models.size());
            for (const auto& model : models)
                sections.push_back(builder.build(model));
            return sections;
        })
        .subscribe([relay = sections_](const std::vector<std::shared_ptr<ExploreSection>>& sections) { relay.accept(sections); })
        .disposed(disposeBag_);
    // The driver starts with true, so the placeholder is created on that first value and hidden
    // straight away.
    viewModel_->isPlaceholderHidden()
        .drive(rx::Binder<bool>(this, [](ExploreViewController& controller, bool hidden) {
            controller.placeholderView().setHidden(hidden);
        }))
        .disposed(disposeBag_);
    // Both sources share one throttle window, and false means the last event of a window is not
    // delivered afterwards. With Command-R at 0, 200 and 400 ms only the first refreshes; a press
    // at 600 ms refreshes again. A press right after the tab appears is dropped in the same way.
    rx::merge(rx().viewWillAppear(), refreshSubject_.asObservable())
        .throttle(refreshThrottle, rx::Schedulers::main(), false)
        .subscribe(viewModel_->refreshed())
        .disposed(disposeBag_);
    sections_.asObservable()
        .observeOn(rx::Schedulers::main())
        .subscribe([self](const std::vector<std::shared_ptr<ExploreSection>>& sections) {
            if (!self)
                return;
            // Must change before reloadData, which makes the collection view ask for the new
            // counts and items.
            self->shown_ = sections;
            // The new section objects have not been given a margin yet. Without the reset an
            // unchanged margin would be taken for a repeat and never reach them.
            self->insetsGiven_.reset();
            if (self->collectionView_)
                self->collectionView_->reloadData();
        })
        .disposed(disposeBag_);
}

EmptyViewPlaceholder& ExploreViewController::placeholderView()
{
    // Made on first need, and again if the widget was destroyed meanwhile. It needs view(), so
    // loadView must have run.
    if (!placeholderView_)
        placeholderView_ = makePlaceholder(*view(), EmptyViewPlaceholder::Mode::explore);
    return *placeholderView_;
}

bool ExploreViewController::keyDown(const kit::KeyEvent& event)
{
    // Every other key goes on its way: Tab and the arrows move the keyboard on.
    if (event.keyCode != kit::keycode::r || !event.has(kit::modifier::command))
        return false;
    // Goes through the subject and not straight to the view model, so that key presses fall under
    // the same throttle as appearances.
    refreshSubject_.onNext({});
    return true;
}

// Gives null for an index outside the list, which callers turn into no items, no view or the grid
// style. With two sections, 0 and 1 give an object while -1 and 2 give null. The raw pointer is
// borrowed from shown_, so don't keep it across a reload.
ExploreSection* ExploreViewController::sectionAt(int index) const
{
    return index >= 0 && std::size_t(index) < shown_.size() ? shown_[std::size_t(index)].get() : nullptr;
}

int ExploreViewController::numberOfSections(kit::CollectionView&)
{
    return int(shown_.size());
}

int ExploreViewController::numberOfItems(kit::CollectionView&, int section)
{
    auto* object = sectionAt(section);
    return object ? object->numberOfItems() : 0;
}

std::shared_ptr<kit::CollectionViewItem> ExploreViewController::itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                                          const kit::IndexPath& indexPath)
{
    auto* object = sectionAt(indexPath.section);
    return object ? object->itemForRepresentedObjectAt(collectionView, indexPath) : nullptr;
}

QWidget* ExploreViewController::viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                                                  const kit::IndexPath& indexPath)
{
    auto* object = sectionAt(indexPath.section);
    return object ? object->viewForSupplementaryElementOfKind(collectionView, kind, indexPath) : nullptr;
}

void ExploreViewController::didSelectItemsAt(kit::CollectionView& collectionView, const std::set<kit::IndexPath>& indexPaths)
{
    // Clearing the selection at once makes an entry act like a button: choosing it again counts as
    // a new selection.
    collectionView.deselectItems(indexPaths);
    if (indexPaths.empty())
        return;
    // Only the first path in the set's order is opened, even when several are reported together.
    const kit::IndexPath first = *indexPaths.begin();
    if (first.section < 0 || std::size_t(first.section) >= shown_.size())
        return;
    // Keep the section alive while it navigates: a reload may replace the list meanwhile.
    const auto section = shown_[std::size_t(first.section)];
    section->didSelectItemsAt(collectionView, first);
}

ExploreSectionStyle ExploreViewController::styleForSectionAt(kit::CollectionView&, ExploreCollectionViewLayout&, int section)
{
    auto* object = sectionAt(section);
    return object ? object->style() : ExploreSectionStyle::grid;
}

void ExploreViewController::sectionInsets(kit::CollectionView& collectionView, ExploreCollectionViewLayout& layout,
                                          const kit::EdgeInsets& insets)
{
    // An empty optional equals no margin, so the first report after a reload always gets through.
    if (insetsGiven_ == insets)
        return;
    // Recorded before the loop, so a section that causes the same report again from inside its
    // answer ends at the test above instead of recursing.
    insetsGiven_ = insets;
    // A copy, once a distinct report: a section's answer may lead to a reload.
    const auto sections = shown_;
    for (const auto& section : sections)
        section->sectionInsets(collectionView, layout, insets);
}

} // namespace velora
