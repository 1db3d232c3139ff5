/*
 * Builds the player machine's transition table by pairing tests on input and state with a next
 * state, and attaches an effect to commands and to the restore. The count in `preparing` is the
 * number of handlers still to finish besides one, so it starts at 0. Two commands in a row from
 * `working` give 0, then 1; the first `apply` brings it back to 0 and the second returns the
 * machine to `working`.
 */
#include "player/QueueWorkerRules.h"

namespace velora {

namespace {

using Rules = QueueWorkerRules;
using Transition = MachineTransition<MachineState>;

bool isPreparing(const MachineState& state)
{
    return state.value() == MachineState::Case::preparing;
}

bool isRefresh(const MachineInput& input)
{
    return input.value() == MachineInput::Case::refresh;
}

} // namespace

QueueWorkerRules::EffectMapping queueWorkerRules(std::function<QueueWorkerRules::Effect(const MachineInput&)> refreshing,
                                                 QueueWorkerRules::Effect restoring)
{
    const Transition::Predicate preparing = isPreparing;
    // Together with `morePending` this splits `preparing` in two, so one `apply` fits exactly one
    // rule and `countDown` never goes below 0.
    const Transition::Predicate lastPending = [](const MachineState& s) { return isPreparing(s) && s.pending() == 0; };
    const Transition::Predicate morePending = [](const MachineState& s) { return isPreparing(s) && s.pending() != 0; };
    const Transition::Next countDown = [](const MachineState& s) { return MachineState::preparing(s.pending() - 1); };
    const Transition::Next countUp = [](const MachineState& s) { return MachineState::preparing(s.pending() + 1); };
    const Rules::InputPredicate refresh = isRefresh;
    return Rules::reduce(std::vector<Rules::EffectMapping>{
        Rules::withoutEffect(Rules::rule(MachineInput::sleep(), Transition(preparing, MachineState::initial()))),
        Rules::withoutEffect(Rules::rule(MachineInput::sleep(), Transition(MachineState::working(), MachineState::initial()))),
        Rules::withoutEffect(Rules::rule(MachineInput::apply(), Transition(lastPending, MachineState::working()))),
        Rules::withoutEffect(Rules::rule(MachineInput::apply(), Transition(morePending, countDown))),
        Rules::withEffect(Rules::rule(refresh, Transition(preparing, countUp)), refreshing),
        Rules::withEffect(Rules::rule(refresh, Transition(MachineState::working(), MachineState::preparing(0))), refreshing),
        Rules::withEffect(Rules::rule(MachineInput::restore(), Transition(MachineState::initial(), MachineState::preparing(0))),
                          std::move(restoring)),
    });
}

} // namespace velora
