/*
 * Saves the player's status as a JSON object and restores it. The "status" text selects the case,
 * and the case decides which other fields are written and must be there on reading. Input that
 * does not fit gives nullopt, with no DecodingError reaching the caller.
 */
#include "PlayerStatus.h"

#include "JsonReader.h"
#include "RotateInterval.h"

#include <cmath>

namespace velora {

namespace {
enum class Kind { playing, paused, suspended };
constexpr EnumTexts<Kind, 3> kTexts{{
    {Kind::playing, "playing"},
    {Kind::paused, "paused"},
    {Kind::suspended, "suspended"},
}};

const QString kStatus = QStringLiteral("status");
const QString kFireDate = QStringLiteral("fireDate");
const QString kRemaining = QStringLiteral("remaining");
const QString kState = QStringLiteral("state");

double seconds(const json::Reader& reader, const char* key)
{
    const QJsonValue value = reader.required(key);
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        json::fail(reader.path(key), QStringLiteral("expected a number of seconds"));
    return value.toDouble();
}
} // namespace

QJsonObject PlayerStatus::toJSON() const
{
    if (auto playing = as<Playing>())
        return {{kStatus, enumText(kTexts, Kind::playing)}, {kFireDate, qint64(playing->fireDate.microseconds())}};
    // The remaining seconds are written as a plain number, while the fire date above is in whole
    // microseconds.
    if (auto paused = as<Paused>())
        return {{kStatus, enumText(kTexts, Kind::paused)}, {kRemaining, paused->remaining}};
    // Playing and Paused have returned by now; std::get would throw if the value held yet another
    // alternative.
    const auto& suspended = std::get<Suspended>(value_);
    return {{kStatus, enumText(kTexts, Kind::suspended)},
            {kState, int(suspended.state)},
            {kRemaining, suspended.remaining}};
}

std::optional<PlayerStatus> PlayerStatus::fromJSON(const QJsonObject& json)
{
    try {
        const json::Reader reader(json, {});
        switch (reader.enumeration("status", kTexts)) {
        case Kind::playing: {
            // A missing date comes back as nullopt, while one that is not an integer throws; both
            // end as nullopt for the caller.
            const auto micros = reader.optionalInteger("fireDate");
            if (!micros)
                return std::nullopt;
            return playing(Date::fromMicroseconds(*micros));
        }
        case Kind::paused:
            return paused(seconds(reader, "remaining"));
        case Kind::suspended: {
            const auto state = reader.optionalInteger("state");
            // The range is tested before the cast, so 3 or -1 never becomes a State.
            if (!state || *state < 0 || *state > 2)
                return std::nullopt;
            return suspended(State(*state), seconds(reader, "remaining"));
        }
        }
    } catch (const DecodingError&) {
    }
    // Reached after a DecodingError, which the empty handler above swallows.
    return std::nullopt;
}

PlayerStatus PlayerStatus::defaultValue()
{
    // Starts paused, with the default rotate interval as the remaining time.
    return paused(RotateInterval::defaultValue().rawValue());
}

} // namespace velora
