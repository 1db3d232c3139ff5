#pragma once

#include "player/MachineTransition.h"
#include "rx/Observable.h"

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace velora {

// The vocabulary in which an automaton's rules are written. A rule is a mapping of
// (state, input) to the next state, or to the next state and an effect, present only where
// the rule applies. `rule` joins an input test to a transition, `withEffect` gives a rule the
// inputs it feeds back, and `reduce` lets the first applying rule of a list decide.
//
//   using Rules = MachineRules<State, Input>;
//   using Transition = MachineTransition<State>;
//   Rules::reduce({Rules::withoutEffect(Rules::rule(Input::sleep, Transition(State::working, State::initial))),
//                  Rules::withEffect(Rules::rule(Input::restore, Transition(State::initial, State::working)), restoring)});
template<class State, class Input>
struct MachineRules {
    using Transition = MachineTransition<State>;
    using InputPredicate = std::function<bool(const Input&)>;
    using Mapping = std::function<std::optional<State>(const State&, const Input&)>;
    // An effect is a stream of further inputs; it does its work only once subscribed, since the
    // automaton builds one for every decision but subscribes only one of them.
    using Effect = rx::Observable<Input>;
    using EffectMapping = std::function<std::optional<std::pair<State, Effect>>(const State&, const Input&)>;

    // A predicate that accepts everything, for inputs and states alike.
    static constexpr auto any = [](const auto&) { return true; };

    // Applies to `input` where the transition applies. The input is tested first, the state
    // only when the input passes, and the next state is made only when both pass.
    static Mapping rule(Input input, Transition transition)
    {
        return rule(InputPredicate([input = std::move(input)](const Input& current) { return current == input; }),
                    std::move(transition));
    }
    static Mapping rule(InputPredicate input, Transition transition)
    {
        return [input = std::move(input), transition = std::move(transition)](const State& state, const Input& current)
                   -> std::optional<State> {
            if (!input(current) || !transition.fromState(state))
                return std::nullopt;
            return transition.nextState(state);
        };
    }
    // Applies to `input` in any state.
    static Mapping rule(Input input, typename Transition::Next next)
    {
        return rule(std::move(input), Transition(typename Transition::Predicate(any), std::move(next)));
    }
    static Mapping rule(InputPredicate input, typename Transition::Next next)
    {
        return rule(std::move(input), Transition(typename Transition::Predicate(any), std::move(next)));
    }

    // Where `mapping` applies: its next state, with `effect`.
    static EffectMapping withEffect(Mapping mapping, Effect effect)
    {
        return withEffect(std::move(mapping), std::function<Effect(const Input&)>([effect = std::move(effect)](const Input&) {
                              return effect;
                          }));
    }
    // Where `mapping` applies: its next state, with the effect made for the input; `effect` is
    // called only then.
    static EffectMapping withEffect(Mapping mapping, std::function<Effect(const Input&)> effect)
    {
        return [mapping = std::move(mapping), effect = std::move(effect)](const State& state, const Input& input)
                   -> std::optional<std::pair<State, Effect>> {
            auto next = mapping(state, input);
            if (!next)
                return std::nullopt;
            return std::pair<State, Effect>(std::move(*next), effect(input));
        };
    }
    // Where `mapping` applies: its next state, with an effect that feeds nothing back.
    static EffectMapping withoutEffect(Mapping mapping)
    {
        return withEffect(std::move(mapping), Effect::empty());
    }

    // The first mapping of the list that applies decides; those after it are not called.
    static Mapping reduce(std::vector<Mapping> mappings) { return first(std::move(mappings)); }
    static EffectMapping reduce(std::vector<EffectMapping> mappings) { return first(std::move(mappings)); }

private:
    template<class M>
    static M first(std::vector<M> mappings)
    {
        return [mappings = std::move(mappings)](const State& state, const Input& input) {
            for (const auto& mapping : mappings)
                if (auto result = mapping(state, input))
                    return result;
            return decltype(mappings.front()(state, input))();
        };
    }
};

} // namespace velora
