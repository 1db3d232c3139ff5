#pragma once

#include "Model/PlayerStatus.h"
#include "Model/Slot.h"
#include "foundation/Date.h"
#include "rx/DisposeBag.h"
#include "rx/AnyObserver.h"
#include "rx/Observable.h"
#include "rx/PublishRelay.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace velora {

class QueuePlayerProtocol;
class RouterProtocol;
class TrackerServiceProtocol;

// What the tray panel shows of the player and what its buttons ask of the player, the router and
// the application. `now` is the clock the countdown reads.
class MenuViewModel {
public:
    MenuViewModel(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<RouterProtocol> router,
                  std::shared_ptr<TrackerServiceProtocol> tracker, std::function<Date()> now = &Date::now);

    // The player's playing slots on the main thread, shared.
    rx::Observable<std::vector<Slot>> slotsValue() const { return slots_; }
    rx::Driver<bool> isEmpty() const { return isEmpty_; }
    rx::Driver<bool> hasSlots() const { return hasSlots_; }
    rx::Driver<QString> rollStatusText() const { return rollStatusText_; }
    // Hidden while not playing or without a slot.
    rx::Driver<bool> isRemainingTimeHidden() const { return remainingHidden_; }
    rx::Driver<QString> remainingTimeText() const { return remaining_; }

    rx::AnyObserver<rx::Unit> next() const { return next_.asObserver(); }
    rx::AnyObserver<rx::Unit> toggle() const { return toggle_.asObserver(); }
    // Raises the main window, then shows Explore.
    rx::AnyObserver<rx::Unit> openExplore() const { return openExplore_.asObserver(); }
    // Raises the main window.
    rx::AnyObserver<rx::Unit> openApp() const { return openApp_.asObserver(); }
    // Each showing of the panel.
    rx::AnyObserver<rx::Unit> appeared() const { return appeared_.asObserver(); }
    // Each hiding of the panel; the countdown stands still until it shows again.
    rx::AnyObserver<rx::Unit> disappeared() const { return disappeared_.asObserver(); }

private:
    rx::PublishRelay<rx::Unit> next_;
    rx::PublishRelay<rx::Unit> toggle_;
    rx::PublishRelay<rx::Unit> openExplore_;
    rx::PublishRelay<rx::Unit> openApp_;
    rx::PublishRelay<rx::Unit> appeared_;
    rx::PublishRelay<rx::Unit> disappeared_;
    rx::Observable<std::vector<Slot>> slots_;
    rx::Driver<bool> isEmpty_;
    rx::Driver<bool> hasSlots_;
    rx::Driver<QString> rollStatusText_;
    rx::Driver<bool> remainingHidden_;
    rx::Driver<QString> remaining_;
    rx::DisposeBag bag_;
};

} // namespace velora
