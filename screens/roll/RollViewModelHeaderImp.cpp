#include "RollViewModelHeaderImp.h"

#include "Analytics/TrackerService.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "screens/roll/RollTexts.h"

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

rx::Observable<QString> countdown(const PlayerStatus& status, const std::function<Date()>& now)
{
    if (const auto* playing = status.as<PlayerStatus::Playing>()) {
        const Date fireDate = playing->fireDate;
        return rx::Observable<std::int64_t>::timer(rx::Duration::zero(), 1s, rx::Schedulers::main())
            .map([fireDate, now](std::int64_t) {
                return rollRemainingTimeText(double(fireDate.microseconds() - now().microseconds()) / 1e6);
            });
    }
    if (const auto* paused = status.as<PlayerStatus::Paused>())
        return rx::Observable<QString>::just(rollRemainingTimeText(paused->remaining));
    return rx::Observable<QString>::just(rollRemainingTimeText(status.as<PlayerStatus::Suspended>()->remaining));
}

} // namespace

RollViewModelHeaderImp::RollViewModelHeaderImp(ComponentModel component, const RollServices& services)
    : componentModel_(rx::Observable<ComponentModel>::just(std::move(component))),
      isQueuePlaying_(services.player->playerStatus().map(&isPlaying)),
      remainigTime_(services.player->playerStatus()
                        .flatMapLatest([now = services.now](const PlayerStatus& status) { return countdown(status, now); })
                        .observeOn(rx::Schedulers::main())),
      totalTime_(services.player->totalDuration().map(&rollTotalTimeText).observeOn(rx::Schedulers::main()))
{
    const QVariantMap meta = TrackerService::Source(TrackerService::Source::rollScreen).meta();
    next_.asObservable().subscribe(services.player->next(meta)).disposed(bag_);
    toggle_.asObservable().subscribe(services.player->toggle(meta)).disposed(bag_);
}

} // namespace velora
