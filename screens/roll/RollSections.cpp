/*
 * Supplies the counts, cells and header views of the Roll's sections and binds them to the view
 * models. The two sections without pictures report zero items and offer a header alone; the two
 * with pictures share one cell binder and differ in numbering and download state. For each view
 * handed out, the bag is renewed first and the new bindings are put into it, so a reused view
 * stops listening to its former model. The screen header also runs a small feedback loop that
 * decides whether the settings panel is open.
 */
#include "RollSections.h"

#include "Compendo/RollGridComponent.h"
#include "foundation/Fatal.h"
#include "kit/CollectionView.h"
#include "kit/LayoutAttributes.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/roll/RollCollectionViewContentHeader.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollSectionIntroView.h"
#include "screens/roll/RollViewModelHeader.h"
#include "screens/roll/RollViewModelSections.h"

#include <QLabel>

namespace velora {

using namespace std::chrono_literals;

namespace {

// Applies to the next and play buttons; the settings button reacts to each tap.
constexpr auto throttleTime = 300ms;

// dynamic_cast gives null both for a missing view and for one of another type, so a single test
// covers both cases.
template<class View>
View* dequeue(kit::CollectionView& collectionView, const QString& kind, const QString& identifier, const kit::IndexPath& indexPath)
{
    auto* view = dynamic_cast<View*>(collectionView.makeSupplementaryView(kind, identifier, indexPath));
    if (!view)
        fatal(QStringLiteral("Unexpected header view for ") + identifier);
    return view;
}

rx::Binder<QString> textOf(QLabel* label)
{
    return rx::Binder<QString>(label, [](QLabel& target, const QString& text) { target.setText(text); });
}

// The observer is copied into the subscription, which lasts until the bag is dropped.
void forward(const rx::Observable<rx::Unit>& taps, const rx::AnyObserver<rx::Unit>& input, rx::DisposeBag& bag)
{
    taps.subscribe([input](const rx::Unit&) { input.onNext({}); }).disposed(bag);
}

// Binds one picture cell to its item model; `position` is the number it shows, if any.
std::shared_ptr<kit::CollectionViewItem> bindCell(kit::CollectionView& collectionView, const kit::IndexPath& indexPath,
                                                  const std::shared_ptr<RollViewModelItem>& item,
                                                  std::optional<int> position, bool isSlot)
{
    auto cell = collectionView.makeItem<RollGridComponent>(QStringLiteral("RollGridComponent"), indexPath);
    if (!cell)
        fatal(QStringLiteral("Unexpected cell for RollGridComponent"));
    // Has to precede the subscriptions below: they go into the new bag, and letting go of the old
    // one cuts the cell off from the item it showed before.
    cell->disposeBag() = rx::DisposeBag();
    rx::DisposeBag& bag = cell->disposeBag();
    cell->position().onNext(position);
    // A cell that once showed a loading picture can come back for a waiting one, which has no
    // state binding to correct it.
    if (!isSlot)
        cell->state().onNext(RollGridComponent::State::normal);
    item->componentModel()
        .subscribe(rx::Binder<ComponentModel>(cell.get(), [](RollGridComponent& target, const ComponentModel& model) {
            target.setValue(model);
        }))
        .disposed(bag);
    forward(cell->deleteButton()->tap(), item->removed(), bag);
    item->favoriting().drive(cell->isFavorite()).disposed(bag);
    item->isAddToFavoriteAvailable()
        .subscribe(rx::Binder<bool>(cell->favoriteButton(), [](FlatButton& button, bool enabled) { button.setEnabled(enabled); }))
        .disposed(bag);
    forward(cell->favoriteButton()->tap(), item->favorited(), bag);
    forward(cell->openButton()->tap(), item->opened(), bag);
    // Set on each binding, since a reused cell keeps its earlier setting.
    cell->setShareAvailable(false);
    // Just inProgress shows as loading; the other paper states, such as notInRoll, show as normal.
    if (isSlot)
        item->paperState()
            .asObservable()
            .map([](PaperState state) {
                return state == PaperState::inProgress ? RollGridComponent::State::loading : RollGridComponent::State::normal;
            })
            .subscribe(cell->state())
            .disposed(bag);
    return cell;
}

} // namespace

RollSectionHeader::RollSectionHeader(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelHeader> header)
    : headerSize_(headerSize), headerOffset_(headerOffset), header_(std::move(header))
{
}

// With zero items there is no cell to measure, so a call here is a programming error and stops the
// program.
QSizeF RollSectionHeader::itemSize() const
{
    fatal(QString());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionHeader::item(kit::CollectionView&, const kit::IndexPath&)
{
    fatal(QStringLiteral("Unimplemented"));
}

QWidget* RollSectionHeader::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                          const kit::IndexPath& indexPath)
{
    if (kind != kit::elementKindSectionHeader)
        fatal(QStringLiteral("Unimplemented"));
    auto* view = dequeue<RollCollectionViewHeader>(collectionView, kind, QStringLiteral("RollCollectionViewHeader"), indexPath);
    // Each binding made below goes into this bag, so none of them outlasts the current use of the
    // view.
    rx::DisposeBag& bag = view->renewUseBag();
    const auto& header = *header_;

    header.componentModel().subscribe(view->componentModel()).disposed(bag);
    header.isQueuePlaying().subscribe(view->isQueuePlayingIn()).disposed(bag);
    header.remainigTime().subscribe(textOf(view->remainingTimeLabel())).disposed(bag);
    header.totalTime().subscribe(textOf(view->totalTimeLabel())).disposed(bag);

    // Sharing lets one tap stream serve several subscribers: a play or next tap both closes the
    // settings panel and, further down, reaches the player.
    const auto settingsTaps = view->settingsButton()->tap().share();
    const auto actionTaps = view->actionButton()->tap().share();
    const auto nextTaps = view->nextButton()->tap().share();
    // Carries the flipped value back into the merged stream below, which closes the loop from
    // settings tap to new state.
    rx::PublishSubject<bool> settingsToggle;
    const auto closed = [](const rx::Unit&) { return true; };
    // True means the panel is closed. Four sources can change it: the settings toggle, a request
    // from the model, and the play and next buttons, which both close it. Starting from true, a
    // settings tap gives false, a next tap gives true, and a second next tap gives true again,
    // which distinctUntilChanged drops. share(1) replays the latest value, so the subscribers
    // attached one after another below all start from the current state.
    const auto compressed = rx::merge(std::vector<rx::Observable<bool>>{settingsToggle.asObservable(), header.compressSettings().out,
                                                                        actionTaps.map(closed), nextTaps.map(closed)})
                                .startWith(true)
                                .distinctUntilChanged()
                                .share(1);
    // A tap reads the current state and sends its opposite: closed (true) becomes false and opens
    // the panel. The state is kept in the stream alone, so a panel closed by the next button is
    // opened again by a single tap.
    settingsTaps.withLatestFrom(compressed)
        .map([](bool isCompressed) { return !isCompressed; })
        .subscribe(settingsToggle.asObserver())
        .disposed(bag);
    // The model and the button's look are fed from the same value, so they cannot drift apart.
    compressed
        .subscribe([in = header.settingsViewCompressed().in, appearance = view->settingsButtonAppearance()](bool isCompressed) {
            in.onNext(isCompressed);
            appearance.onNext(isCompressed);
        })
        .disposed(bag);
    // Guarded pointers, because the specifications travel on to the model and may be read after
    // the view is destroyed.
    const QPointer<QObject> superview(view);
    // The frame is read at the moment the state changes, not when the binding is made, so it
    // reflects the layout of that time. Once the view is gone an empty rectangle is sent.
    compressed
        .map([view = QPointer<RollCollectionViewHeader>(view), superview](bool) {
            return Specification{view ? view->settingsButtonFrame() : QRectF(), superview};
        })
        .subscribe(header.settingsButtonCompressedSpecification().in)
        .disposed(bag);
    // Covers the button moving or resizing while the state stays the same. The frame goes out with
    // the same superview, so the receiver can read both kinds of specification in one coordinate
    // system.
    view->settingsButtonResizedFrame()
        .map([superview](const QRectF& frame) { return Specification{frame, superview}; })
        .subscribe(header.settingsButtonResizedSpecification().in)
        .disposed(bag);
    // The first tap passes at once and further taps within 300 ms are dropped: taps at 0 and 100
    // ms skip one set, not two. The closing of the panel above uses the unthrottled taps.
    nextTaps.throttle(throttleTime, rx::Schedulers::main(), false).subscribe(header.nextSetOfItems()).disposed(bag);
    actionTaps.throttle(throttleTime, rx::Schedulers::main(), false).subscribe(header.togglePlayPause()).disposed(bag);
    return view;
}

RollSectionTopContent::RollSectionTopContent(QSizeF headerSize, double headerOffset,
                                             std::shared_ptr<RollViewModelTopSection> section)
    : headerSize_(headerSize), headerOffset_(headerOffset), section_(std::move(section))
{
}

int RollSectionTopContent::numberOfItems() const
{
    return int(section_->items().size());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionTopContent::item(kit::CollectionView& collectionView,
                                                                     const kit::IndexPath& indexPath)
{
    const auto& items = section_->items();
    // at() throws on an index past the end, so the index must come from the same list that
    // numberOfItems counted.
    const auto& item = items.at(std::size_t(indexPath.item));
    // A lone picture gets no number. With three pictures, indices 0, 1 and 2 show as 1, 2 and 3.
    const std::optional<int> position = items.size() == 1 ? std::nullopt : std::optional<int>(indexPath.item + 1);
    // The last argument marks a desktop slot, which makes the cell follow the picture's download
    // state.
    return bindCell(collectionView, indexPath, item, position, true);
}

QWidget* RollSectionTopContent::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                              const kit::IndexPath& indexPath)
{
    auto* view = dequeue<RollCollectionViewTopContentHeader>(collectionView, kind,
                                                             QStringLiteral("RollCollectionViewTopContentHeader"), indexPath);
    // Renewed before subscribing, so a reused header drops the title binding of its former
    // section.
    rx::DisposeBag& bag = view->renewUseBag();
    section_->header()->componentModel().subscribe(view->componentModel()).disposed(bag);
    return view;
}

RollSectionMainContent::RollSectionMainContent(QSizeF headerSize, double headerOffset,
                                               std::shared_ptr<RollViewModelMainSection> section)
    : headerSize_(headerSize), headerOffset_(headerOffset), section_(std::move(section))
{
}

kit::EdgeInsets RollSectionMainContent::insets() const
{
    // The list is read on each call: an empty one gives a bottom inset of 0, a filled one 80. The
    // layout has to ask again after pictures come or go.
    return {20, 80, section_->items().empty() ? 0.0 : 80.0, 80};
}

int RollSectionMainContent::numberOfItems() const
{
    return int(section_->items().size());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionMainContent::item(kit::CollectionView& collectionView,
                                                                      const kit::IndexPath& indexPath)
{
    // Waiting pictures carry no number and are not slots, so their cells are put straight into the
    // normal state.
    return bindCell(collectionView, indexPath, section_->items().at(std::size_t(indexPath.item)), std::nullopt, false);
}

QWidget* RollSectionMainContent::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                               const kit::IndexPath& indexPath)
{
    auto* view = dequeue<RollCollectionViewMainContentHeader>(collectionView, kind,
                                                              QStringLiteral("RollCollectionViewMainContentHeader"), indexPath);
    rx::DisposeBag& bag = view->renewUseBag();
    const auto playerModeOn = section_->playerModeOn();
    // The button holds no state of its own. A tap takes the latest mode from the model, inverts it
    // and writes it back; a tap that comes before the model has sent a value does nothing.
    view->shuffleButton()
        ->tap()
        .withLatestFrom(playerModeOn.asObservable())
        .subscribe([sink = playerModeOn.asObserver()](bool ordered) { sink.onNext(!ordered); })
        .disposed(bag);
    section_->header()->componentModel().subscribe(view->componentModel()).disposed(bag);
    // The look follows the model's value and not the tap, so a change made elsewhere shows here
    // too.
    playerModeOn.asObservable().subscribe(view->shuffleButtonAppearance()).disposed(bag);
    return view;
}

RollSectionIntro::RollSectionIntro(QSizeF headerSize, double headerOffset) : headerSize_(headerSize), headerOffset_(headerOffset) {}

// Unreachable while numberOfItems returns 0; a call stops the program.
QSizeF RollSectionIntro::itemSize() const
{
    fatal(QString());
}

std::shared_ptr<kit::CollectionViewItem> RollSectionIntro::item(kit::CollectionView&, const kit::IndexPath&)
{
    fatal(QStringLiteral("Unimplemented"));
}

QWidget* RollSectionIntro::supplementary(kit::CollectionView& collectionView, const QString& kind,
                                         const kit::IndexPath& indexPath)
{
    // The section offers a header and nothing else; a footer or other kind is a programming error.
    if (kind != kit::elementKindSectionHeader)
        fatal(QStringLiteral("Unimplemented"));
    auto* view = dequeue<RollSectionIntroView>(collectionView, kind, QStringLiteral("RollSectionIntroView"), indexPath);
    // The text is fixed and nothing is bound, so this view needs no bag.
    view->setResourceFileName(QStringLiteral("RollSectionIntro.rtfd"));
    return view;
}

} // namespace velora
