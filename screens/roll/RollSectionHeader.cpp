/*
 * Supplies the screen header's section, which has a header view but no items, and wires that view
 * to its view model. Texts and playing state flow from the model to the view; taps flow back as
 * player commands and as the open or closed state of the settings panel. Each binding lives in the
 * view's use bag, so it ends when the view is put to another use.
 */
#include "RollSectionHeader.h"

#include "UI/FlatButton.h"
#include "foundation/Fatal.h"
#include "kit/LayoutAttributes.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollSectionViews.h"
#include "screens/roll/RollViewModelHeader.h"

#include <QLabel>

namespace velora {

using namespace std::chrono_literals;

namespace {

// Only the first tap of every 0.3 s reaches the player.
constexpr auto throttleTime = 300ms;

rx::Binder<QString> textOf(QLabel* label)
{
    return rx::Binder<QString>(label, [](QLabel& target, const QString& text) { target.setText(text); });
}

} // namespace

RollSectionHeader::RollSectionHeader(QSizeF headerSize, double headerOffset, std::shared_ptr<RollViewModelHeader> header)
    : headerSize_(headerSize), headerOffset_(headerOffset), header_(std::move(header))
{
}

QSizeF RollSectionHeader::itemSize() const
{
    // The section has no items, so a request for their size is a programming error and stops the
    // program.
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
    auto* view = dequeueRollHeader<RollCollectionViewHeader>(collectionView, kind, QStringLiteral("RollCollectionViewHeader"), indexPath);
    // Renewing the bag first ends the view's earlier bindings; otherwise a reused view would
    // answer each tap twice.
    rx::DisposeBag& bag = view->renewUseBag();
    const auto& header = *header_;

    header.componentModel().subscribe(view->componentModel()).disposed(bag);
    header.isQueuePlaying().subscribe(view->isQueuePlayingIn()).disposed(bag);
    header.remainigTime().subscribe(textOf(view->remainingTimeLabel())).disposed(bag);
    header.totalTime().subscribe(textOf(view->totalTimeLabel())).disposed(bag);

    // The taps of the action and next buttons feed both the panel state and the player, so they
    // are shared between those subscribers.
    const auto settingsTaps = view->settingsButton()->tap().share();
    const auto actionTaps = view->actionButton()->tap().share();
    const auto nextTaps = view->nextButton()->tap().share();
    // A subject is needed because the panel state depends on the toggles, and each toggle is
    // worked out from the panel state.
    rx::PublishSubject<bool> settingsToggle;
    const auto closed = [](const rx::Unit&) { return true; };
    // True means closed. The state starts at true; a settings tap makes it false, and a tap on
    // next then makes it true. Another tap on next gives true again, which distinctUntilChanged
    // drops. The subscriptions below share this one state, and the replayed value gives later ones
    // the current state.
    const auto compressed = rx::merge(std::vector<rx::Observable<bool>>{settingsToggle.asObservable(), header.compressSettings().out,
                                                                        actionTaps.map(closed), nextTaps.map(closed)})
                                .startWith(true)
                                .distinctUntilChanged()
                                .share(1);
    // Reads the state current at the tap and sends its opposite back into the stream above.
    settingsTaps.withLatestFrom(compressed)
        .map([](bool isCompressed) { return !isCompressed; })
        .subscribe(settingsToggle.asObserver())
        .disposed(bag);
    compressed
        .subscribe([in = header.settingsViewCompressed().in, appearance = view->settingsButtonAppearance()](bool isCompressed) {
            in.onNext(isCompressed);
            appearance.onNext(isCompressed);
        })
        .disposed(bag);
    // Placements may be held longer than the view lives; the guarded pointer then reads as null
    // instead of dangling.
    const QPointer<QObject> superview(view);
    compressed
        .map([view = QPointer<RollCollectionViewHeader>(view), superview](bool) {
            // The frame is read afresh at each change of state, whichever way it changed.
            return Placement{view ? view->settingsButtonFrame() : QRectF(), superview};
        })
        .subscribe(header.settingsButtonCompressedPlacement().in)
        .disposed(bag);
    view->settingsButtonResizedFrame()
        .map([superview](const QRectF& frame) { return Placement{frame, superview}; })
        .subscribe(header.settingsButtonResizedPlacement().in)
        .disposed(bag);
    // Only the player commands are throttled; the panel closes on the unthrottled taps. Taps at 0,
    // 100 and 350 ms send commands for the first and third.
    nextTaps.throttle(throttleTime, rx::Schedulers::main(), false).subscribe(header.nextSetOfItems()).disposed(bag);
    actionTaps.throttle(throttleTime, rx::Schedulers::main(), false).subscribe(header.togglePlayPause()).disposed(bag);
    return view;
}

} // namespace velora
