/*
 * Derives navigation states by copying: replace and dropLast leave the object they are called on
 * unchanged and return the next state.
 */
#include "State.h"

#include "foundation/Fatal.h"

namespace velora {

const State::Stack& State::actualStack() const
{
    if (actualStackIndex < 0 || actualStackIndex >= static_cast<int>(stacks.size()))
        fatal(QStringLiteral("Error: no actual stack"));
    return stacks[static_cast<std::size_t>(actualStackIndex)];
}

std::vector<std::shared_ptr<kit::ViewController>> State::controllers() const
{
    std::vector<std::shared_ptr<kit::ViewController>> result;
    for (const auto& entry : actualStack())
        result.push_back(entry.second);
    return result;
}

State State::replace(const Stack& stack, const Route& route, std::optional<bool> returnable) const
{
    if (stack.empty())
        fatal(QStringLiteral("Error: replaced stack doesn't contain any element"));
    State result = *this;
    result.returnable = returnable.value_or(stack.size() > 1);
    result.actualStackIndex = -1;
    for (std::size_t index = 0; index < result.stacks.size(); ++index) {
        // A stack is identified by its root route. With roots explore and roll, a stack starting
        // at roll overwrites index 1, and one starting at favorites is appended as index 2.
        // Refusing empty stacks above keeps front() valid.
        if (result.stacks[index].front().first == stack.front().first) {
            result.stacks[index] = stack;
            result.actualStackIndex = static_cast<int>(index);
            break;
        }
    }
    if (result.actualStackIndex < 0) {
        result.stacks.push_back(stack);
        result.actualStackIndex = static_cast<int>(result.stacks.size()) - 1;
    }
    result.recentRoute = route;
    return result;
}

State State::dropLast(const Stack& stack, std::optional<bool> returnable) const
{
    if (stack.size() < 2)
        fatal(QStringLiteral("Error: dropped stack contains only one element"));
    // From explore, collection, image this leaves explore, collection, still returnable by
    // default; one more drop leaves explore alone, with returnable false.
    Stack shortened(stack.begin(), stack.end() - 1);
    const Route route = shortened.back().first;
    return replace(shortened, route, returnable);
}

} // namespace velora
