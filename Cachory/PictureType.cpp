/*
 * Converts size classes to text and back through one table, so the two directions cannot disagree;
 * a new size class needs a row and a higher count.
 */
#include "PictureType.h"

#include "Model/EnumText.h"

namespace velora {

namespace {
constexpr EnumTexts<PictureType, 4> kTypeTexts{{
    {PictureType::original, "original"},
    {PictureType::large, "large"},
    {PictureType::medium, "medium"},
    {PictureType::small, "small"},
}};
} // namespace

QString toString(PictureType type)
{
    return enumText(kTypeTexts, type);
}

std::optional<PictureType> pictureTypeFromString(const QString& text)
{
    return enumFromText(kTypeTexts, text);
}

} // namespace velora
