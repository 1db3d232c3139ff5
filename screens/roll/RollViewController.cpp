/*
 * Runs the Roll screen: it builds a scrolled list with an intro and a placeholder over it and a
 * settings panel on it, then binds them to the view model's streams. Each new pair of section
 * models becomes a list of section objects, which the list view reads back through the data source
 * and layout methods. Clicks on the list, Escape and leaving the Roll only send a request to the
 * header's view model; the panel folds when the header's streams answer. The views must exist
 * before the bindings, which use them at once.
 */
#include "RollViewController.h"

#include "Compendo/RollGridComponent.h"
#include "Rivulo/ReactiveSinks.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/FlatButton.h"
#include "UI/ReactiveCollectionView.h"
#include "UI/ScrollView.h"
#include "animation/ImplicitAnimation.h"
#include "foundation/Fatal.h"
#include "kit/Covering.h"
#include "kit/EdgePins.h"
#include "kit/PanelFocus.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/qt/Binder.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollCollectionViewLayout.h"
#include "screens/roll/RollIntroView.h"
#include "screens/roll/RollNibs.h"
#include "screens/roll/RollSectionHeader.h"
#include "screens/roll/RollSectionIntro.h"
#include "screens/roll/RollSectionMainContent.h"
#include "screens/roll/RollSectionTopContent.h"
#include "screens/roll/RollSettingsContainer.h"
#include "screens/roll/RollViewControllerSettings.h"
#include "screens/roll/RollViewModel.h"
#include "screens/roll/RollViewModelHeader.h"
#include "screens/roll/RollViewModelMainSection.h"
#include "screens/roll/RollViewModelTopSection.h"

#include <QEvent>
#include <QShortcut>
#include <algorithm>

namespace velora {

using namespace std::chrono_literals;

// The view model must not be null: its settings are read here. They are read through the member,
// as the parameter has already been moved from, so viewModel_ must stay declared before
// settingsViewController_.
RollViewController::RollViewController(std::shared_ptr<RollViewModel> viewModel)
    : viewModel_(std::move(viewModel)),
      settingsViewController_(std::make_shared<RollViewControllerSettings>(viewModel_->settings()))
{
    registerRollNibs();
}

ReactiveCollectionView* RollViewController::collectionView() const
{
    return collectionView_;
}

RollViewController::~RollViewController()
{
    // The list lives inside the view, which may already be gone with its window.
    if (isViewLoaded() && collectionView_) {
        // The list was given this controller as a plain pointer for both roles; a list that
        // outlives it must not call back into it.
        collectionView_->setDataSource(nullptr);
        collectionView_->setDelegate(nullptr);
    }
}

void RollViewController::loadView()
{
    auto* root = new QWidget;
    root->setObjectName(QStringLiteral("RollViewController"));
    root->setAutoFillBackground(true);
    scrollView_ = new ScrollView(root);
    scrollView_->setObjectName(QStringLiteral("scrollView"));
    scrollView_->setFrameShape(QFrame::NoFrame);
    scrollView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    kit::EdgePins::pin(*scrollView_);
    collectionView_ = new ReactiveCollectionView;
    collectionView_->setObjectName(QStringLiteral("collectionView"));
    scrollView_->setDocumentView(collectionView_);
    collectionView_->setDataSource(this);
    collectionView_->setDelegate(this);
    setView(root);
}

void RollViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // The order matters: the bindings take the intro and the panel from setupViews, and a stream
    // that emits on subscription can reload the list at once, which needs its layout and item type
    // from setupCollectionView.
    setupViews();
    setupCollectionView();
    setupBindings();
}

void RollViewController::setupViews()
{
    introView_ = new RollIntroView(view());
    introView_->setObjectName(QStringLiteral("introView"));
    introView_->setResourceFileName(QStringLiteral("RollIntro.rtfd"));
    kit::EdgePins::pin(*introView_);
    kit::makeCovering(*introView_);
    introView_->show();

    // The panel is built on the list, not on the root view, so placeSettings works out its
    // position in the list's coordinates.
    settingsContainer_ = new RollSettingsContainer(collectionView_);
    settingsContainer_->setContent(settingsViewController_->view());
    addChildViewController(settingsViewController_);
    settingsContainer_->layoutIfNeeded();
    settingsContainer_->raise();
    // Folded away, the panel is hidden: no screen reader reads controls nobody sees.
    settingsContainer_->hide();
    settingsFocus_ = new kit::PanelFocus(*settingsContainer_);
    // The panel lies inside the window, so Escape reaches it as a window shortcut, live only while
    // the panel is open.
    closeSettingsShortcut_ = new QShortcut(QKeySequence(Qt::Key_Escape), view(), nullptr, nullptr, Qt::WindowShortcut);
    closeSettingsShortcut_->setEnabled(false);
    // Escape folds nothing itself: it sends the same request as a click on the list, and
    // settingsViewCompressed does the folding once the header answers. Only the subject is
    // captured, so the slot needs nothing from the controller.
    QObject::connect(closeSettingsShortcut_, &QShortcut::activated, this,
                     [compress = viewModel_->header()->compressSettings().in] { compress.onNext(true); });
    // The collection view raises the elements it makes; the panel stays above them.
    collectionView_->installEventFilter(this);
}

void RollViewController::setupCollectionView()
{
    auto layout = std::make_shared<RollCollectionViewLayout>();
    layout->setMinimumInteritemSpacing(40);
    layout->setMinimumLineSpacing(40);
    collectionView_->setCollectionViewLayout(layout);
    collectionView_->registerItem<RollGridComponent>(QStringLiteral("RollGridComponent"));
}

void RollViewController::viewDidAppear()
{
    kit::ViewController::viewDidAppear();
    viewModel_->header()->isShown().onNext(true);
}

void RollViewController::viewDidDisappear()
{
    kit::ViewController::viewDidDisappear();
    viewModel_->header()->isShown().onNext(false);
}

void RollViewController::setupBindings()
{
    const auto header = viewModel_->header();
    // The sections' closure below is not tied to an object as the binders are, so it checks this
    // pointer before it touches the controller.
    const QPointer<RollViewController> self(this);

    // Zip pairs by count: the third folded state waits for the third placement. The header has to
    // send one placement for each state, or later states would be matched with the wrong place.
    rx::zip(header->settingsViewCompressed().out, header->settingsButtonCompressedPlacement().out)
        .subscribe(rx::Binder<std::tuple<bool, Placement>>(this, [](RollViewController& controller,
                                                                          const std::tuple<bool, Placement>& value) {
            controller.settingsViewCompressed(std::get<0>(value), std::get<1>(value));
        }))
        .disposed(disposeBag_);
    // A resize moves the panel without touching its folded state, focus or animation.
    header->settingsButtonResizedPlacement()
        .out.subscribe(rx::Binder<Placement>(this, [](RollViewController& controller, const Placement& placement) {
            controller.placeSettings(placement);
        }))
        .disposed(disposeBag_);
    viewModel_->isEmpty()
        .map([](bool empty) { return !empty; })
        .subscribe(rx::Binder<bool>(introView_, [](RollIntroView& intro, bool hidden) { intro.setHidden(hidden); }))
        .disposed(disposeBag_);
    // This call creates the placeholder, so it exists from the time the bindings are made, not
    // from the first time it is needed.
    viewModel_->isPlaceholderHidden()
        .subscribe(rx::Binder<bool>(placeholderView(), [](EmptyViewPlaceholder& placeholder, bool hidden) {
            placeholder.setHidden(hidden);
        }))
        .disposed(disposeBag_);
    viewModel_->scrollEnabled().subscribe(reactive::scrollEnabled(*scrollView_)).disposed(disposeBag_);
    // Only the news that the Roll is no longer the last route passes, turned from false into the
    // true that asks for folding.
    viewModel_->isRollLastRoute()
        .filter([](bool onRoll) { return !onRoll; })
        .map([](bool) { return true; })
        .subscribe(header->compressSettings().in)
        .disposed(disposeBag_);
    collectionView_->mouseDownEvent()
        .map([](const kit::Event&) { return true; })
        .subscribe(header->compressSettings().in)
        .disposed(disposeBag_);
    viewModel_->sections()
        .drive([self, header](const RollSections& pair) {
            if (!self)
                return;
            namespace m = rollSectionMetrics;
            // The position here is the section index the list asks with: 0 header, 1 top, 2 main.
            // The intro takes index 3 only while the main section has no items, so the list
            // shrinks from four sections to three when pictures arrive there.
            std::vector<std::shared_ptr<RollSection>> list{
                std::make_shared<RollSectionHeader>(m::headerSize, m::headerOffset, header),
                std::make_shared<RollSectionTopContent>(m::contentHeaderSize, m::topOffset, pair.first),
                std::make_shared<RollSectionMainContent>(m::contentHeaderSize, m::mainOffset, pair.second)};
            if (pair.second->items().empty())
                list.push_back(std::make_shared<RollSectionIntro>(m::introHeaderSize, m::introOffset));
            // Replaced before the reload, because the reload makes the list ask for counts and
            // items from sections_.
            self->sections_ = std::move(list);
            self->reloadCollectionView();
        })
        .disposed(disposeBag_);
}

// Reloads at once and keeps a second reload ready in 100 ms, in case the list does not ask for its
// data after the first. A count asked for through numberOfSections or numberOfItems drops the
// timer. It has to be set before the direct call: set afterwards, it would miss questions asked
// during that call and reload once more for nothing. The fresh bag also drops the timer of an
// earlier call, so quick updates leave one pending at most.
void RollViewController::reloadCollectionView()
{
    timerDisposeBag_ = rx::DisposeBag();
    const QPointer<ReactiveCollectionView> collectionView(collectionView_);
    rx::Observable<std::int64_t>::timer(100ms, rx::Schedulers::main())
        .subscribe([collectionView](std::int64_t) {
            if (collectionView)
                collectionView->reloadData();
        })
        .disposed(timerDisposeBag_);
    collectionView_->reloadData();
}

// Moves the panel under the button by setting its left and top constraints. The placement's frame
// is in the coordinates of its superview; when that view or the list is gone, the panel stays
// where it was.
void RollViewController::placeSettings(const Placement& placement)
{
    auto* superview = qobject_cast<QWidget*>(placement.superview.data());
    if (!superview || !collectionView_)
        return;
    // The panel hangs from the button's lower edge: it opens below its button, leaving it uncovered.
    const QPoint origin = placement.frame.bottomLeft().toPoint();
    // mapTo works only towards an ancestor, so a button outside the list is mapped by way of the
    // screen.
    const QPoint p = collectionView_->isAncestorOf(superview)
                         ? superview->mapTo(collectionView_, origin)
                         : collectionView_->mapFromGlobal(superview->mapToGlobal(origin));
    // Where the list is too narrow for the panel under its button, it moves left to lie whole
    // inside what the list shows, as far from the right edge as it hangs below the button.
    constexpr int gap = 15;
    const QWidget* visible = collectionView_->parentWidget() ? collectionView_->parentWidget() : collectionView_.data();
    const int width = settingsViewController_->view()->sizeHint().width();
    // With 600 visible, a panel of 300 and a button at 400, the left edge becomes min(400, 285) =
    // 285 and the right edge 585, 15 short of the border. With only 250 visible the result would
    // be -65, so it is held at 0 and the panel's left part stays in view.
    settingsContainer_->leftConstraint().setConstant(std::max(0, std::min(p.x(), visible->width() - width - gap)));
    settingsContainer_->topConstraint().setConstant(p.y() + gap);
}

// Folds or opens the panel at the button. The position is set first, so that the animation starts
// from the button's present place.
void RollViewController::settingsViewCompressed(bool compressed, const Placement& placement)
{
    placeSettings(placement);
    // The shortcut's enabled state doubles as the record of whether the panel is open: the end of
    // the animation reads it to decide about hiding.
    closeSettingsShortcut_->setEnabled(!compressed);
    if (compressed) {
        settingsFocus_->close();
    } else {
        // Shown before the focus moves, since a hidden widget cannot take the keyboard focus. A
        // placement whose superview is not the header opens the panel without a button to name.
        settingsContainer_->show();
        auto* header = qobject_cast<RollCollectionViewHeader*>(placement.superview.data());
        settingsFocus_->open(header ? header->settingsButton() : nullptr);
    }
    // The two size constraints hold only while the panel is folded; opening releases both. They
    // are switched before the animation group, which then animates the layout they lead to.
    settingsContainer_->widthConstraint().setActive(compressed);
    settingsContainer_->heightConstraint().setActive(compressed);
    settingsContainer_->raise();
    // The panel is hidden in the second closure, not above, because hiding it at once would take
    // the 0.8 second fold out of sight. Reopened within that time, it has its shortcut enabled
    // again, so the end of the earlier fold leaves it showing.
    animation::runAnimationGroup(
        [container = settingsContainer_](animation::GroupContext& context) {
            context.duration = animation::Seconds(0.8);
            context.timingFunction = animation::TimingFunction(0.25, 1.0, 0.0, 1.0);
            context.allowsImplicitAnimation = true;
            if (container)
                animation::animateLayout(*container);
        },
        [container = QPointer<RollSettingsContainer>(settingsContainer_), open = QPointer<QShortcut>(closeSettingsShortcut_)] {
            // Folded by the time the fold ends, unless it was opened again meanwhile.
            if (container && open && !open->isEnabled())
                container->hide();
        });
}

// Makes the placeholder on the first call and returns the same one afterwards. It is raised once,
// above the siblings that exist at that moment.
EmptyViewPlaceholder* RollViewController::placeholderView()
{
    if (!placeholderView_) {
        placeholderView_ = new EmptyViewPlaceholder(view());
        placeholderView_->setObjectName(QStringLiteral("placeholderView"));
        kit::EdgePins::pin(*placeholderView_);
        placeholderView_->setMode(EmptyViewPlaceholder::Mode::roll);
        placeholderView_->raise();
    }
    return placeholderView_;
}

// Qt reports a child while it is still being added, so the raise is queued to run after the list
// has finished with it. The event is only watched and goes on to the base class.
bool RollViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == collectionView_ && event->type() == QEvent::ChildAdded && settingsContainer_)
        QMetaObject::invokeMethod(settingsContainer_, &QWidget::raise, Qt::QueuedConnection);
    return kit::ViewController::eventFilter(watched, event);
}

// Serves the layout's questions, which may still carry an index from a longer list, such as 3
// after the intro section went. The data source methods use at() instead, which throws for an
// index that numberOfSections does not cover.
RollSection* RollViewController::section(int index) const
{
    return index >= 0 && std::size_t(index) < sections_.size() ? sections_[std::size_t(index)].get() : nullptr;
}

int RollViewController::numberOfSections(kit::CollectionView&)
{
    // The question shows that the reload has reached the list, so the repeat is no longer needed.
    timerDisposeBag_ = rx::DisposeBag();
    return int(sections_.size());
}

int RollViewController::numberOfItems(kit::CollectionView&, int index)
{
    timerDisposeBag_ = rx::DisposeBag();
    return sections_.at(std::size_t(index))->numberOfItems();
}

std::shared_ptr<kit::CollectionViewItem> RollViewController::itemForRepresentedObjectAt(kit::CollectionView& collectionView,
                                                                                       const kit::IndexPath& indexPath)
{
    return sections_.at(std::size_t(indexPath.section))->item(collectionView, indexPath);
}

QWidget* RollViewController::viewForSupplementaryElementOfKind(kit::CollectionView& collectionView, const QString& kind,
                                                               const kit::IndexPath& indexPath)
{
    return sections_.at(std::size_t(indexPath.section))->supplementary(collectionView, kind, indexPath);
}

// Gives no size for a section or item that is gone: in a section of 5 items, index 4 is the last
// to get one.
std::optional<QSizeF> RollViewController::sizeForItemAt(kit::CollectionView&, kit::CollectionViewLayout&,
                                                         const kit::IndexPath& indexPath)
{
    RollSection* found = section(indexPath.section);
    return found && found->numberOfItems() > indexPath.item ? std::optional(found->itemSize()) : std::nullopt;
}

std::optional<kit::EdgeInsets> RollViewController::insetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int index)
{
    RollSection* found = section(index);
    return found ? std::optional(found->insets()) : std::nullopt;
}

// A missing section counts as offset 0, as this answer has no empty form like its neighbours.
double RollViewController::headerOffsetForSectionAt(kit::CollectionView&, kit::CollectionViewLayout&, int index)
{
    RollSection* found = section(index);
    return found ? found->headerOffset() : 0;
}

std::optional<QSizeF> RollViewController::referenceSizeForHeaderInSection(kit::CollectionView&, kit::CollectionViewLayout&,
                                                                          int index)
{
    RollSection* found = section(index);
    // Headers span the list: only the height counts, and the kit refuses an infinite width.
    return found ? std::optional(QSizeF(0, found->headerSize().height())) : std::nullopt;
}

} // namespace velora
