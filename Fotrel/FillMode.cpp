/*
 * Converts fill modes to text and back through one table. The text becomes part of a resize's
 * cache key, so two modes must not share one.
 */
#include "FillMode.h"

#include "Model/EnumText.h"

namespace velora {

namespace {
constexpr EnumTexts<FillMode, 3> kModeTexts{{
    {FillMode::stretch, "stretch"},
    {FillMode::aspectFit, "aspectFit"},
    {FillMode::aspectFill, "aspectFill"},
}};
} // namespace

QString toString(FillMode mode)
{
    return enumText(kModeTexts, mode);
}

std::optional<FillMode> fillModeFromString(const QString& text)
{
    return enumFromText(kModeTexts, text);
}

} // namespace velora
