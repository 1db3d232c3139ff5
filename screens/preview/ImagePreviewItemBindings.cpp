// The bindings of the current item, renewed for every item that becomes current.

#include "Compendo/StatusButton.h"
#include "ImageMetaInfoViewController.h"
#include "ImagePreviewOutlets.h"
#include "ImagePreviewView.h"
#include "Rivulo/MouseTracking.h"
#include "UI/ActivityIndicator.h"
#include "UI/FlatButton.h"
#include "UI/Palette.h"
#include "UI/ReactiveSwipeView.h"
#include "UI/TooltipButton.h"
#include "account/SharingSource.h"
#include "animation/ImplicitAnimation.h"
#include "kit/Localized.h"
#include "kit/RectEdge.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

#include <QPointer>

namespace velora {

namespace {

using State = RollPopupViewModel::State;

// Without a default branch, a compiler that checks enum switches can point out a new PaperState
// that has no popup state yet.
State popupState(PaperState state)
{
    switch (state) {
    case PaperState::inProgress: return State::inProgress;
    case PaperState::loaded: return State::loaded;
    case PaperState::notInRoll: break;
    }
    return State::notInRoll;
}

// Only the requests made while no slide runs: one made during a slide would move the router
// while the view model drops the pick, and the screen would jump later by itself.
rx::Observable<rx::Unit> whileIdle(const rx::Observable<rx::Unit>& requests, const rx::Observable<bool>& animating)
{
    // Each request reads the latest animating value and passes if it is false. A request made
    // before animating has given a value is dropped too.
    return requests.withLatestFrom(animating).filter([](bool sliding) { return !sliding; }).map([](bool) {
        return rx::Unit{};
    });
}

// Animates just the alpha, over one second; the widget is not hidden or moved.
void fade(QWidget& view, bool visible)
{
    animation::runAnimationGroup([&view, visible](animation::GroupContext& context) {
        context.duration = animation::Seconds(1.0);
        context.timingFunction = animation::TimingFunction(0.25, 1.0, 0.0, 1.0);
        animation::animator(view).setAlphaValue(visible ? 1 : 0);
    });
}

} // namespace

// Connects the controls, which stay the same from picture to picture, to the given item.
// Everything subscribed here goes into a bag that lasts until the next item, so new subscriptions
// must use it as well. With no item the method returns early and the former bindings stay in
// force.
void ImagePreviewViewController::bindItem(const ItemPtr& item)
{
    if (!item)
        return;
    auto& o = *d_;
    // Replacing the bag ends the former item's subscriptions before new ones are made; otherwise
    // one tap would act on both pictures.
    selectedImageDisposeBag_ = rx::DisposeBag();
    rx::DisposeBag& bag = selectedImageDisposeBag_;
    const auto& model = item->componentModel();
    o.background->setBackgroundColor(model.bottomColor());
    o.activityIndicator->setColor(model.dominantColor());

    const auto animating = viewModel_->animatingPipe().out;
    // Button, background and swipe are merged into one stream, so they obey the same idle rule. It
    // is shared because a step both closes the popup and moves to the neighbour.
    const auto lefts = whileIdle(rx::merge(std::vector<rx::Observable<rx::Unit>>{
                                     o.leftNavigationButton->tap(), o.background->left(), o.swipeView->swipeLeft()}),
                                 animating)
                           .share();
    const auto rights = whileIdle(rx::merge(std::vector<rx::Observable<rx::Unit>>{
                                      o.rightNavigationButton->tap(), o.background->right(), o.swipeView->swipeRight()}),
                                  animating)
                            .share();

    // The closure below holds the item weakly, so a popup stream that is still alive does not keep
    // a replaced item alive.
    const std::weak_ptr<ImagePreviewItem> weakItem = item;
    // Nothing is shown until a desktop is set from this item; from then on the popup follows its
    // paper state. Setting another one switches to a fresh subscription, and the last state is
    // replayed to later subscribers.
    const auto popupStates = o.setDesktopEventSubject.asObservable()
                                 .flatMapLatest([weakItem](const QString&) {
                                     if (auto alive = weakItem.lock())
                                         return alive->paperState().asObservable().map(popupState);
                                     return rx::Observable<State>::empty();
                                 })
                                 .share(1);
    popupStates.subscribe(o.popupViewModel->state()).disposed(bag);
    // The popup states serve as a gate here: their value is thrown away, but a step closes the
    // popup only once a state has arrived. If no desktop was set from this item, stepping sends no
    // close.
    rx::merge(std::vector<rx::Observable<rx::Unit>>{lefts, rights})
        .withLatestFrom(popupStates)
        .map([](State) { return rx::Unit{}; })
        .subscribe(o.popupViewModel->close())
        .disposed(bag);

    lefts.subscribe(item->left()).disposed(bag);
    rights.subscribe(item->right()).disposed(bag);
    o.setDesktopEventSubject.asObservable().subscribe(item->desktoped()).disposed(bag);
    item->queueing().drive(o.addButton->inRoll()).disposed(bag);
    // Gold marks a favourite, the usual ink colour anything else; the pressed image is the same
    // colour at 80 percent opacity.
    item->favoriting()
        .drive(rx::Binder<bool>(o.favoriteButton.data(), [](TooltipButton& button, bool favorite) {
            const QColor color = favorite ? ui::goldColor() : preview::ink;
            QColor pressed = color;
            pressed.setAlphaF(0.8f);
            button.setImageColor(color);
            button.setHighlightedImageColor(pressed);
        }))
        .disposed(bag);

    item->isFavoriteAvailable()
        .drive(rx::Binder<bool>(o.favoriteButton.data(), [](TooltipButton& button, bool up) { button.setEnabled(up); }))
        .disposed(bag);

    // A subject is needed because the panel state depends on the toggle and the toggle on the
    // panel state: it lets the stream below be built before the info button is bound.
    rx::PublishSubject<bool> metaInfoToggle;
    // These taps are shared since each one collapses the panel and also performs its own action.
    const auto addTaps = o.addButton->tap().share(2);
    const auto shareTaps = o.shareButton->tap().share(2);
    const auto favoriteTaps = o.favoriteButton->tap().share(2);
    // Made once and kept with the outlets, so later items reuse the same stream.
    if (!o.setButtonTap)
        o.setButtonTap = o.setDesktopButton->tap().share();
    const auto always = [](const rx::Unit&) { return true; };
    // True means the details panel is collapsed. It starts collapsed for each item, and a click on
    // the background, another button or the start of a slide collapses it again. The end of a
    // slide is filtered out, so it does not reopen the panel. The last value is replayed, which
    // gives the info button a state to invert.
    const auto compressed = rx::merge(std::vector<rx::Observable<bool>>{
                                          metaInfoToggle.asObservable(),
                                          animating.filter([](bool sliding) { return sliding; }),
                                          o.background->click().map(always),
                                          o.setButtonTap->map(always),
                                          addTaps.map(always),
                                          shareTaps.map(always),
                                          favoriteTaps.map(always)})
                                .startWith(true)
                                .share(1);

    // Subscribed before the item's queued() below, so the state read is the one before the tap: an
    // image in the Roll is reported as removed, one outside it as added. Read after the change,
    // the message could be the wrong way round.
    addTaps.withLatestFrom(item->queueing().asObservable())
        .map([](bool inRoll) { return inRoll ? State::removedFromRoll : State::addedToRoll; })
        .subscribe(o.popupViewModel->state())
        .disposed(bag);
    // The info button inverts the latest state: collapsed true sends false and opens the panel,
    // the next tap sends true and closes it.
    o.metaInfoButton->tap()
        .withLatestFrom(compressed)
        .map([](bool collapsed) { return !collapsed; })
        .subscribe(metaInfoToggle.asObserver())
        .disposed(bag);
    item->metaInfoButtonEnabled()
        .subscribe(rx::Binder<bool>(o.metaInfoButton.data(), [](TooltipButton& button, bool enabled) { button.setEnabled(enabled); }))
        .disposed(bag);
    addTaps.subscribe(item->queued()).disposed(bag);
    // The replayed value reaches this subscriber at once, so panel, button and click recogniser
    // are brought into line with each other during binding. The recogniser is enabled only while
    // the panel is collapsed.
    compressed
        .subscribe(rx::Binder<bool>(this, [](ImagePreviewViewController& self, bool collapsed) {
            self.compressMetaInfo(collapsed);
            self.setInfoButtonAppearance(collapsed);
            self.d_->clickGestureRecognizer->setEnabled(collapsed);
        }))
        .disposed(bag);
    favoriteTaps.subscribe(item->favorited()).disposed(bag);

    // Both branches set the enabled state, because the button still has the one left by the former
    // item.
    if (auto source = item->sharingSource()) {
        o.shareButton->setEnabled(true);
        shareTaps
            .subscribe([weakSource = std::weak_ptr<SharingSource>(source), button = o.shareButton](const rx::Unit&) {
                // The source belongs to the item and the button to the view, so either may be gone
                // by the time of a tap; then nothing is shown.
                auto alive = weakSource.lock();
                if (alive && button)
                    alive->showPicker(button);
            })
            .disposed(bag);
    } else {
        o.shareButton->setEnabled(false);
    }

    // The panel's view must be loaded by now, or this model would be lost and the panel would not
    // show it.
    o.metaInfoViewController->viewModel().onNext(item->metaInfoViewModel());

    // Leaving an area is ignored, so the arrows do not fade when the pointer moves out of the
    // preview; they stay until it enters the middle area. Entering either side shows both arrows.
    const auto entered = [](QWidget& view) {
        return mouseEvent(view).filter([](MouseEvent event) { return event == MouseEvent::in; });
    };
    rx::merge(std::vector<rx::Observable<bool>>{
                  entered(*o.leftTrackedView).map([](MouseEvent) { return true; }),
                  entered(*o.rightTrackedView).map([](MouseEvent) { return true; }),
                  entered(*o.middleTrackedView).map([](MouseEvent) { return false; })})
        .subscribe(rx::Binder<bool>(this, [](ImagePreviewViewController& self, bool visible) {
            fade(*self.d_->leftButtonContainer, visible);
            fade(*self.d_->rightButtonContainer, visible);
        }))
        .disposed(bag);

    o.favoriteButton->setTooltip(item->favoriting().asObservable(), kit::localized(QStringLiteral("Remove from Favorites")),
                                 kit::localized(QStringLiteral("Add to Favorites")), kit::RectEdge::MaxY);
    o.addButton->setTooltip(item->queueing().asObservable(), kit::localized(QStringLiteral("Remove from Roll")),
                            kit::localized(QStringLiteral("Add to Roll")), kit::RectEdge::MaxY);
    // The preview and its buttons say which picture they show and act on.
    const QString picture = item->id();
    o.background->setAccessibleName(picture);
    o.favoriteButton->setAccessibilityNames(kit::localized(QStringLiteral("Remove %1 from Favorites")).arg(picture),
                                            kit::localized(QStringLiteral("Add %1 to Favorites")).arg(picture));
    o.addButton->setAccessibilityNames(kit::localized(QStringLiteral("Remove %1 from the Roll")).arg(picture),
                                       kit::localized(QStringLiteral("Add %1 to the Roll")).arg(picture));
    o.shareButton->setAccessibilityNames(kit::localized(QStringLiteral("Share %1")).arg(picture));
    o.metaInfoButton->setAccessibilityNames(kit::localized(QStringLiteral("Details of %1")).arg(picture));
    o.setDesktopButton->setAccessibilityNames(kit::localized(QStringLiteral("Set %1 as Desktop Picture")).arg(picture));
}

} // namespace velora
