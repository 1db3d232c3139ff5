#pragma once

#include "rx/AnyObserver.h"
#include "rx/PublishRelay.h"
#include "rx/Unit.h"
#include "rx/qt/Driver.h"

#include <QString>
#include <chrono>
#include <optional>

namespace velora {

// What the Roll popup announces: the latest title and one text per state, shown at each state
// until two seconds after the last one, or until closed.
class RollPopupViewModel {
public:
    // Where the popup sits: under the header of a collection screen, or at the bottom of the
    // picture preview.
    enum class Location { collection = 0, preview = 1 };
    enum class State { none = 0, addedToRoll = 1, removedFromRoll = 2, inProgress = 3, loaded = 4, notInRoll = 5 };

    static constexpr std::chrono::seconds hideDelay{2};

    RollPopupViewModel(Location location, const rx::Observable<std::optional<QString>>& title);

    // A state outside the cases above is ignored; none hides the popup.
    rx::AnyObserver<State> state() const { return state_.asObserver(); }
    rx::AnyObserver<rx::Unit> close() const { return close_.asObserver(); }

    Location location() const { return location_; }
    // The latest title; none at first.
    const rx::Driver<std::optional<QString>>& title() const { return title_; }
    // The text on show, none while the popup is hidden.
    const rx::Driver<std::optional<QString>>& message() const { return message_; }

private:
    Location location_;
    rx::PublishRelay<State> state_;
    rx::PublishRelay<rx::Unit> close_;
    rx::Driver<std::optional<QString>> title_;
    rx::Driver<std::optional<QString>> message_;
};

} // namespace velora
