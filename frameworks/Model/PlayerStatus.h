#pragma once

#include "foundation/Date.h"

#include <QJsonObject>
#include <optional>
#include <variant>

namespace velora {

// Whether the player rotates pictures, and its timing.
class PlayerStatus {
public:
    // What the player was doing when it was stopped; numbered as stored.
    enum class State { wasPlaying = 0, wasPaused = 1, wasStopped = 2 };

    struct Playing {
        Date fireDate;
        bool operator==(const Playing&) const = default;
    };
    struct Paused {
        double remaining;
        bool operator==(const Paused&) const = default;
    };
    struct Suspended {
        State state;
        double remaining;
        bool operator==(const Suspended&) const = default;
    };
    using Value = std::variant<Playing, Paused, Suspended>;

    PlayerStatus(Playing value) : value_(value) {}
    PlayerStatus(Paused value) : value_(value) {}
    PlayerStatus(Suspended value) : value_(value) {}

    static PlayerStatus playing(Date fireDate) { return Playing{fireDate}; }
    static PlayerStatus paused(double remaining) { return Paused{remaining}; }
    static PlayerStatus suspended(State state, double remaining) { return Suspended{state, remaining}; }

    const Value& value() const { return value_; }
    template <class Case>
    const Case* as() const { return std::get_if<Case>(&value_); }

    // {"status": "playing", "fireDate": <microseconds since 1970, integer>}
    // {"status": "paused", "remaining": <seconds>}
    // {"status": "suspended", "state": 0 | 1 | 2, "remaining": <seconds>}
    QJsonObject toJSON() const;
    static std::optional<PlayerStatus> fromJSON(const QJsonObject& json);
    // Paused with a whole default interval to go.
    static PlayerStatus defaultValue();

    bool operator==(const PlayerStatus&) const = default;

private:
    Value value_;
};

} // namespace velora
