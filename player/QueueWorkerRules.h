#pragma once

#include "player/MachineInput.h"
#include "player/MachineRules.h"
#include "player/MachineState.h"

namespace velora {

using QueueWorkerRules = MachineRules<MachineState, MachineInput>;

// The player machine's rules, tried in order: a sleep stops any running state, an `apply`
// counts one handler down, a command is accepted while running, and a restore only while
// stopped. `refreshing` is the effect of a command, `restoring` that of a restore.
QueueWorkerRules::EffectMapping queueWorkerRules(std::function<QueueWorkerRules::Effect(const MachineInput&)> refreshing,
                                                 QueueWorkerRules::Effect restoring);

} // namespace velora
