/*
 * Stores a rotation mode as JSON and restores it, writing the replaced mode only when the mode is
 * forced.
 */
#include "RotateMode.h"

#include "JsonReader.h"

namespace velora {

namespace {
constexpr EnumTexts<RotateMode::Case, 4> kTexts{{
    {RotateMode::Case::same, "same"},
    {RotateMode::Case::oneAtTime, "oneAtTime"},
    {RotateMode::Case::fewAtTime, "fewAtTime"},
    {RotateMode::Case::forced, "forced"},
}};
} // namespace

QJsonObject RotateMode::toJSON() const
{
    QJsonObject json{{QStringLiteral("mode"), enumText(kTexts, value_)}};
    if (value_ == Case::forced)
        json.insert(QStringLiteral("replaced"), enumText(kTexts, replaced_));
    return json;
}

std::optional<RotateMode> RotateMode::fromJSON(const QJsonObject& json)
{
    try {
        const json::Reader reader(json, {});
        const Case value = reader.enumeration("mode", kTexts);
        // Plain modes hold the same case twice; equality compares both, so a decoded "same" equals
        // same().
        if (value != Case::forced)
            return RotateMode(value, value);
        const Case replaced = reader.enumeration("replaced", kTexts);
        // A forced mode must stand in for a plain one, since plain() hands that one out; "forced"
        // replacing "forced" is rejected.
        if (replaced == Case::forced)
            return std::nullopt;
        return RotateMode(Case::forced, replaced);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace velora
