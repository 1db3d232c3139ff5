/*
 * Turns the player's state into drivers for the panel's texts and flags, and turns clicks into
 * player and router events. The list of playing slots is shared; isEmpty_, hasSlots_ and, through
 * the latter, remainingHidden_ derive from it. The countdown combines the player status with
 * whether the panel shows, which it learns from the appeared and disappeared events. The
 * subscriptions in the constructor body connect the incoming subjects to the player, the router
 * and the tracker.
 */
#include "MenuViewModel.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Application/VeloraApplication.h"
#include "Menu/RemainingTime.h"
#include "kit/Localized.h"
#include "navigation/RouterProtocol.h"
#include "player/PlayerCountdown.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <chrono>

namespace velora {

using namespace std::chrono_literals;

namespace {

rx::Observable<QString> countdown(const PlayerStatus& status, const std::function<Date()>& now)
{
    return remainingSeconds(status, now).map([](double seconds) { return remainingTimeText(seconds); });
}

void raiseMainWindow()
{
    VeloraApplication::instance().launchingSubject.onNext(nullptr);
}

} // namespace

// Some members are built from others here, and declaration order decides which exists first:
// slots_ has to come before the flags that map it, hasSlots_ before remainingHidden_, and
// appeared_ and disappeared_ before remaining_. The countdown is hidden unless the roll is playing
// and there are slots.
MenuViewModel::MenuViewModel(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<RouterProtocol> router,
                             std::shared_ptr<TrackerServiceProtocol> tracker, std::function<Date()> now)
    : slots_(player->changes()
                 .map([](const RollChanges& changes) { return changes.playing; })
                 .observeOn(rx::Schedulers::main())
                 .share(1)),
      isEmpty_(rx::asDriver(slots_.map([](const std::vector<Slot>& list) { return list.empty(); }), true)),
      hasSlots_(rx::asDriver(slots_.map([](const std::vector<Slot>& list) { return !list.empty(); }), false)),
      rollStatusText_(rx::asDriver(player->playerStatus().map([](const PlayerStatus& status) {
                                       // The title names what a click will do, so a playing roll
                                       // reads "Pause Roll".
                                       return kit::localized(isPlaying(status) ? QStringLiteral("Pause Roll")
                                                                               : QStringLiteral("Play Roll"));
                                   }),
                                   QString())),
      remainingHidden_(rx::asDriver(rx::combineLatest(player->playerStatus().map(&isPlaying), hasSlots_.asObservable(),
                                                      [](bool playing, bool has) { return !playing || !has; })
                                        .distinctUntilChanged(),
                                    true)),
      // Ticks only while the panel shows: a hidden label wakes nobody.
      remaining_(rx::asDriver(rx::combineLatest(player->playerStatus(),
                                                rx::merge(appeared_.asObservable().map([](rx::Unit) { return true; }),
                                                          disappeared_.asObservable().map([](rx::Unit) { return false; }))
                                                    .startWith(false)
                                                    .distinctUntilChanged(),
                                                [](const PlayerStatus& status, bool shown) { return std::pair(status, shown); })
                                  .flatMapLatest([now](const std::pair<PlayerStatus, bool>& state) {
                                      // A new status or a change of visibility drops the previous
                                      // countdown and starts from the current pair. While the
                                      // panel is hidden the inner stream is empty, so the last
                                      // text stays. startWith(false) lets the pair form before the
                                      // panel has ever appeared.
                                      return state.second ? countdown(state.first, now) : rx::Observable<QString>::empty();
                                  })
                                  // The text changes far less often than each second's tick; a
                                  // label set again is laid out and drawn again, the panel under it.
                                  .distinctUntilChanged(),
                              QString()))
{
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::menuApp).meta();
    // This and toggle carry the same meta, which names the tray menu as their source.
    next_.asObservable().subscribe(player->next(meta)).disposed(bag_);
    toggle_.asObservable().subscribe(player->toggle(meta)).disposed(bag_);
    openExplore_.asObservable()
        .subscribe([router](const rx::Unit&) {
            raiseMainWindow();
            router->moveNext().onNext(Route::explore());
        })
        .disposed(bag_);
    openApp_.asObservable().subscribe([](const rx::Unit&) { raiseMainWindow(); }).disposed(bag_);
    // Sent on each appearance of the panel, not only the first.
    appeared_.asObservable()
        .subscribe([tracker](const rx::Unit&) { tracker->send(TrackerService::MenuAppOpened{}); })
        .disposed(bag_);
}

} // namespace velora
