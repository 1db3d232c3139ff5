/*
 * Inputs are built through the named factories, compared by case alone, and carry a command only
 * when they ask for a refresh.
 */
#pragma once

#include "player/Command.h"

#include <optional>

namespace velora {

// The player machine's inputs. Every `refresh` equals every other, whatever its command.
class MachineInput {
public:
    enum class Case { refresh, restore, apply, sleep };

    static MachineInput refresh(Command command) { return MachineInput(Case::refresh, std::move(command)); }
    static MachineInput restore() { return MachineInput(Case::restore, std::nullopt); }
    static MachineInput apply() { return MachineInput(Case::apply, std::nullopt); }
    static MachineInput sleep() { return MachineInput(Case::sleep, std::nullopt); }

    Case value() const { return case_; }
    // For `refresh` only.
    const std::optional<Command>& command() const { return command_; }

    // A rule that tests for one `refresh` thus matches them all, and its effect must take the
    // command from the input it receives.
    bool operator==(const MachineInput& other) const { return case_ == other.case_; }

private:
    MachineInput(Case value, std::optional<Command> command) : case_(value), command_(std::move(command)) {}

    Case case_;
    std::optional<Command> command_;
};

} // namespace velora
