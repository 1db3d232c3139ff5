#pragma once

#include <QJsonObject>
#include <optional>

namespace velora {

// The order in which the player takes pictures from the Roll.
class PlayerMode {
public:
    enum class Case { ordered, shuffled };

    constexpr PlayerMode(Case value) : value_(value) {}
    constexpr Case value() const { return value_; }

    // {"mode": "ordered" | "shuffled"}
    QJsonObject toJSON() const;
    static std::optional<PlayerMode> fromJSON(const QJsonObject& json);
    static constexpr PlayerMode defaultValue() { return Case::ordered; }

    constexpr bool operator==(const PlayerMode&) const = default;

private:
    Case value_;
};

} // namespace velora
