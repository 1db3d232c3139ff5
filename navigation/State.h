#pragma once

#include "navigation/Route.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

namespace kit {
class ViewController;
}

// The whole navigation state of the main window as a value: one stack of screens per visited
// tab, which stack is on screen, the route of the latest step, and whether a back step is possible.
struct State {
    using Entry = std::pair<Route, std::shared_ptr<kit::ViewController>>;
    using Stack = std::vector<Entry>;

    std::vector<Stack> stacks;
    int actualStackIndex = -1;
    std::optional<Route> recentRoute;
    bool returnable = false;

    const Stack& actualStack() const;
    std::vector<std::shared_ptr<kit::ViewController>> controllers() const;
    // `stack` becomes the actual stack: it replaces the stack with the same root, or is appended.
    State replace(const Stack& stack, const Route& route, std::optional<bool> returnable = std::nullopt) const;
    // `stack` loses its top entry; the entry below it gives the recent route.
    State dropLast(const Stack& stack, std::optional<bool> returnable = std::nullopt) const;
};

} // namespace velora
