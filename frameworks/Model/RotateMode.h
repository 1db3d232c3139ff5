#pragma once

#include <QJsonObject>
#include <optional>

namespace velora {

// How pictures rotate over the screens. `forced` stands in for a plain mode while the
// player cannot honour it, and remembers that mode.
class RotateMode {
public:
    enum class Case { same, oneAtTime, fewAtTime, forced };

    static constexpr RotateMode same() { return RotateMode(Case::same, Case::same); }
    static constexpr RotateMode oneAtTime() { return RotateMode(Case::oneAtTime, Case::oneAtTime); }
    static constexpr RotateMode fewAtTime() { return RotateMode(Case::fewAtTime, Case::fewAtTime); }
    // Forcing a forced mode keeps the plain mode it already stands in for.
    static constexpr RotateMode forced(RotateMode replaced) { return RotateMode(Case::forced, replaced.replaced_); }

    constexpr Case value() const { return value_; }
    // The plain mode: itself, or the one a forced mode stands in for.
    constexpr RotateMode plain() const { return RotateMode(replaced_, replaced_); }

    // {"mode": "same" | "oneAtTime" | "fewAtTime"} or {"mode": "forced", "replaced": <plain mode>}
    QJsonObject toJSON() const;
    static std::optional<RotateMode> fromJSON(const QJsonObject& json);
    static constexpr RotateMode defaultValue() { return same(); }

    constexpr bool operator==(const RotateMode&) const = default;

private:
    constexpr RotateMode(Case value, Case replaced) : value_(value), replaced_(replaced) {}

    Case value_;
    Case replaced_;
};

} // namespace velora
