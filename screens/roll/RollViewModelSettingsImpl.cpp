#include "RollViewModelSettingsImpl.h"

#include "Preferences/RxPreferences.h"
#include "player/QueuePlayerProtocol.h"
#include "rx/Rx.h"

#include <algorithm>
#include <cmath>

namespace velora {

std::optional<RotateInterval> rotateIntervalFromValue(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    const double index = std::floor(value);
    const auto& cases = RotateInterval::allCases();
    if (index >= 0 && index <= 5)
        return cases[std::size_t(index)];
    if (index == 7)
        return cases[6];
    return std::nullopt;
}

double sliderValueOf(const RotateInterval& interval)
{
    const auto& cases = RotateInterval::allCases();
    const auto index = std::find(cases.begin(), cases.end(), interval) - cases.begin();
    return double(index) * 7.0 / 6.0;
}

namespace {

rx::ControlProperty<RotateInterval> rotateDelayOf(const std::shared_ptr<QueuePlayerProtocol>& player)
{
    auto values = player->interval()
                      .asObservable()
                      .map([](double seconds) { return RotateInterval::fromRawValue(seconds); })
                      .filter([](const std::optional<RotateInterval>& interval) { return interval.has_value(); })
                      .map([](const std::optional<RotateInterval>& interval) { return *interval; });
    auto sink = rx::AnyObserver<RotateInterval>(std::function<void(const RotateInterval&)>(
        [player](const RotateInterval& interval) { player->interval().onNext(interval.rawValue()); }));
    return rx::ControlProperty<RotateInterval>(values, sink);
}

} // namespace

RollViewModelSettingsImpl::RollViewModelSettingsImpl(const RollServices& services)
    : rotateMode_(services.player->rotateMode()),
      rotateDelay_(rotateDelayOf(services.player)),
      supportAllDesktops_(services.preferences->supportAllDesktops())
{
}

} // namespace velora
