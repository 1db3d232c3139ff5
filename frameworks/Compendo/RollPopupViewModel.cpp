#include "RollPopupViewModel.h"

#include "kit/Localized.h"
#include "rx/Schedulers.h"
#include "rx/operators/Merge.h"

namespace velora {

namespace {

using State = RollPopupViewModel::State;
using Location = RollPopupViewModel::Location;
using Message = std::optional<QString>;

// Under a collection's title the Roll states say where the collection stands, which one picture
// added or removed changes as well: "Added to Roll" there would claim the whole collection.
Message textFor(State state, Location location)
{
    const bool collection = location == Location::collection;
    switch (state) {
    case State::none: return std::nullopt;
    case State::addedToRoll:
        return kit::localized(collection ? QStringLiteral("In Roll") : QStringLiteral("Added to Roll"));
    case State::removedFromRoll:
        return kit::localized(collection ? QStringLiteral("Not in Roll") : QStringLiteral("Removed from Roll"));
    case State::inProgress: return kit::localized(QStringLiteral("Setting as desktop picture"));
    case State::loaded: return kit::localized(QStringLiteral("Set as desktop picture"));
    case State::notInRoll: return kit::localized(QStringLiteral("Not in Roll"));
    }
    return std::nullopt;
}

bool isKnown(State state)
{
    const int raw = static_cast<int>(state);
    return raw >= static_cast<int>(State::none) && raw <= static_cast<int>(State::notInRoll);
}

// Each message shows until the hide delay has passed without a newer one.
rx::Observable<Message> shown(const Message& message)
{
    if (!message)
        return rx::Observable<Message>::just(std::nullopt);
    return rx::Observable<Message>::just(message).concat(
        rx::Observable<int>::timer(RollPopupViewModel::hideDelay, rx::Schedulers::main()).map([](int) { return Message(); }));
}

} // namespace

RollPopupViewModel::RollPopupViewModel(Location location, const rx::Observable<std::optional<QString>>& title)
    : location_(location),
      title_(rx::asDriver(title.startWith(std::nullopt), Message())),
      message_(rx::asDriver(rx::merge(state_.asObservable().filter(isKnown).map([location](State state) {
                                          return textFor(state, location);
                                      }),
                                      close_.asObservable().map([](const rx::Unit&) { return Message(); }))
                                .flatMapLatest(shown)
                                .startWith(std::nullopt),
                            Message()))
{
}

} // namespace velora
