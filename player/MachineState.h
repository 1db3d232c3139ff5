#pragma once

namespace velora {

// The player machine's states. Every `preparing` equals every other, whatever its count: the
// count says how many accepted commands or restores have not answered `apply` yet.
class MachineState {
public:
    enum class Case { preparing, initial, working };

    static MachineState preparing(int pending) { return MachineState(Case::preparing, pending); }
    static MachineState initial() { return MachineState(Case::initial, 0); }
    static MachineState working() { return MachineState(Case::working, 0); }

    Case value() const { return case_; }
    // For `preparing` only.
    int pending() const { return pending_; }

    bool operator==(const MachineState& other) const { return case_ == other.case_; }

private:
    MachineState(Case value, int pending) : case_(value), pending_(pending) {}

    Case case_;
    int pending_;
};

} // namespace velora
