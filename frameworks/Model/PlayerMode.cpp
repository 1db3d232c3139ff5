/*
 * Converts the mode to a one-field JSON object and back through one text table.
 */
#include "PlayerMode.h"

#include "JsonReader.h"

namespace velora {

namespace {
constexpr EnumTexts<PlayerMode::Case, 2> kTexts{{
    {PlayerMode::Case::ordered, "ordered"},
    {PlayerMode::Case::shuffled, "shuffled"},
}};
} // namespace

QJsonObject PlayerMode::toJSON() const
{
    return {{QStringLiteral("mode"), enumText(kTexts, value_)}};
}

std::optional<PlayerMode> PlayerMode::fromJSON(const QJsonObject& json)
{
    // A missing, non-text or unknown mode throws inside the reader; here it becomes nullopt.
    try {
        return PlayerMode(json::Reader(json, {}).enumeration("mode", kTexts));
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace velora
