#include "RollViewModelHeaderImp.h"

#include "Analytics/TrackerService.h"
#include "player/PlayerCountdown.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/roll/RollTexts.h"

namespace velora {

using namespace std::chrono_literals;

namespace {

rx::Observable<QString> countdown(const PlayerStatus& status, const std::function<Date()>& now)
{
    return remainingSeconds(status, now).map([](double seconds) { return rollRemainingTimeText(seconds); });
}

} // namespace

RollViewModelHeaderImp::RollViewModelHeaderImp(ComponentModel component, const RollServices& services)
    : componentModel_(rx::Observable<ComponentModel>::just(std::move(component))),
      isQueuePlaying_(services.player->playerStatus().map(&isPlaying)),
      remainigTime_(rx::combineLatest(services.player->playerStatus(), shown_.asObservable().distinctUntilChanged(),
                                      [](const PlayerStatus& status, bool shown) { return std::pair(status, shown); })
                        .flatMapLatest([now = services.now](const std::pair<PlayerStatus, bool>& state) {
                            return state.second ? countdown(state.first, now) : rx::Observable<QString>::empty();
                        })
                        .observeOn(rx::Schedulers::main())),
      totalTime_(services.player->totalDuration().map(&rollTotalTimeText).observeOn(rx::Schedulers::main()))
{
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::rollScreen).meta();
    next_.asObservable().subscribe(services.player->next(meta)).disposed(bag_);
    toggle_.asObservable().subscribe(services.player->toggle(meta)).disposed(bag_);
}

} // namespace velora
