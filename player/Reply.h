#pragma once

#include <optional>

namespace velora {

// The automaton's answer to one input: a success moved the machine from one state to the
// next; a failure found no rule for the input in the state it was in.
template<class State, class Input>
class Reply {
public:
    static Reply success(Input input, State fromState, State toState)
    {
        return Reply(std::move(input), std::move(fromState), std::move(toState));
    }
    static Reply failure(Input input, State fromState) { return Reply(std::move(input), std::move(fromState), std::nullopt); }

    bool isSuccess() const { return toState_.has_value(); }
    const Input& input() const { return input_; }
    const State& fromState() const { return fromState_; }
    // Empty for a failure.
    const std::optional<State>& toState() const { return toState_; }

    bool operator==(const Reply&) const = default;

private:
    Reply(Input input, State fromState, std::optional<State> toState)
        : input_(std::move(input)), fromState_(std::move(fromState)), toState_(std::move(toState))
    {
    }

    Input input_;
    State fromState_;
    std::optional<State> toState_;
};

} // namespace velora
