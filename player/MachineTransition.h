#pragma once

#include <functional>

namespace velora {

// Where a transition applies and where it leads. A state given as `from` applies in exactly
// that state; a state given as `next` leads there whatever the state was.
template<class State>
struct MachineTransition {
    using Predicate = std::function<bool(const State&)>;
    using Next = std::function<State(const State&)>;

    MachineTransition(State from, State next) : MachineTransition(equalTo(std::move(from)), constant(std::move(next))) {}
    MachineTransition(Predicate from, State next) : MachineTransition(std::move(from), constant(std::move(next))) {}
    MachineTransition(State from, Next next) : MachineTransition(equalTo(std::move(from)), std::move(next)) {}
    MachineTransition(Predicate from, Next next) : fromState(std::move(from)), nextState(std::move(next)) {}

    Predicate fromState;
    Next nextState;

private:
    static Predicate equalTo(State state)
    {
        return [state = std::move(state)](const State& current) { return current == state; };
    }
    static Next constant(State state)
    {
        return [state = std::move(state)](const State&) { return state; };
    }
};

} // namespace velora
