#include "MenuViewModel.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Application/VeloraApplication.h"
#include "Menu/RemainingTime.h"
#include "kit/Localized.h"
#include "navigation/RouterProtocol.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <chrono>

namespace velora {

using namespace std::chrono_literals;

namespace {

bool isPlaying(const PlayerStatus& status)
{
    if (status.as<PlayerStatus::Playing>())
        return true;
    if (const auto* suspended = status.as<PlayerStatus::Suspended>())
        return suspended->state == PlayerStatus::State::wasPlaying;
    return false;
}

// Only a playing status ticks; the others show their remaining time once.
rx::Observable<QString> countdown(const PlayerStatus& status, const std::function<Date()>& now)
{
    if (const auto* playing = status.as<PlayerStatus::Playing>()) {
        const Date fireDate = playing->fireDate;
        return rx::Observable<std::int64_t>::timer(rx::Duration::zero(), 1s, rx::Schedulers::main())
            .map([fireDate, now](std::int64_t) {
                return remainingTimeText(double(fireDate.microseconds() - now().microseconds()) / 1e6);
            });
    }
    if (const auto* paused = status.as<PlayerStatus::Paused>())
        return rx::Observable<QString>::just(remainingTimeText(paused->remaining));
    return rx::Observable<QString>::just(remainingTimeText(status.as<PlayerStatus::Suspended>()->remaining));
}

void raiseMainWindow()
{
    VeloraApplication::instance().launchingSubject.onNext(nullptr);
}

} // namespace

MenuViewModel::MenuViewModel(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<RouterProtocol> router,
                             std::shared_ptr<TrackerServiceProtocol> tracker, std::function<Date()> now)
    : slots_(player->changes()
                 .map([](const RollChanges& changes) { return changes.playing; })
                 .observeOn(rx::Schedulers::main())
                 .share(1)),
      isEmpty_(rx::asDriver(slots_.map([](const std::vector<Slot>& list) { return list.empty(); }), true)),
      hasSlots_(rx::asDriver(slots_.map([](const std::vector<Slot>& list) { return !list.empty(); }), false)),
      rollStatusText_(rx::asDriver(player->playerStatus().map([](const PlayerStatus& status) {
                                       return kit::localized(isPlaying(status) ? QStringLiteral("Pause Roll")
                                                                               : QStringLiteral("Play Roll"));
                                   }),
                                   QString())),
      remainingHidden_(rx::asDriver(rx::combineLatest(player->playerStatus().map(&isPlaying), hasSlots_.asObservable(),
                                                      [](bool playing, bool has) { return !playing || !has; })
                                        .distinctUntilChanged(),
                                    true)),
      remaining_(rx::asDriver(player->playerStatus().flatMapLatest([now](const PlayerStatus& status) {
                                  return countdown(status, now);
                              }),
                              QString()))
{
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::menuApp).meta();
    next_.asObservable().subscribe(player->next(meta)).disposed(bag_);
    toggle_.asObservable().subscribe(player->toggle(meta)).disposed(bag_);
    openExplore_.asObservable()
        .subscribe([router](const rx::Unit&) {
            raiseMainWindow();
            router->moveNext().onNext(Route::explore());
        })
        .disposed(bag_);
    openApp_.asObservable().subscribe([](const rx::Unit&) { raiseMainWindow(); }).disposed(bag_);
    appeared_.asObservable()
        .subscribe([tracker](const rx::Unit&) { tracker->send(TrackerService::MenuAppOpened{}); })
        .disposed(bag_);
}

} // namespace velora
