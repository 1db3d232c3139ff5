/*
 * Reads a player status for display: whether the Roll counts as playing, and how many seconds
 * remain before the next change.
 */
#include "PlayerCountdown.h"

#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <chrono>

namespace velora {

using namespace std::chrono_literals;

bool isPlaying(const PlayerStatus& status)
{
    if (status.as<PlayerStatus::Playing>())
        return true;
    if (const auto* suspended = status.as<PlayerStatus::Suspended>())
        return suspended->state == PlayerStatus::State::wasPlaying;
    return false;
}

rx::Observable<double> remainingSeconds(const PlayerStatus& status, std::function<Date()> now)
{
    if (const auto* playing = status.as<PlayerStatus::Playing>()) {
        const Date fireDate = playing->fireDate;
        return rx::Observable<std::int64_t>::timer(rx::Duration::zero(), 1s, rx::Schedulers::main())
            .map([fireDate, now = std::move(now)](std::int64_t) {
                // Worked out afresh from the clock at each tick, so late ticks add no drift: a
                // fire date 2,500,000 microseconds ahead gives 2.5, and one already past gives a
                // negative number.
                return double(fireDate.microseconds() - now().microseconds()) / 1e6;
            });
    }
    if (const auto* paused = status.as<PlayerStatus::Paused>())
        return rx::Observable<double>::just(paused->remaining);
    return rx::Observable<double>::just(status.as<PlayerStatus::Suspended>()->remaining);
}

} // namespace velora
