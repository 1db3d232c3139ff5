#pragma once

#include <QString>
#include <optional>

namespace velora {

// The size class of a cached picture; its text is also the picture's file name.
enum class PictureType { original, large, medium, small };

QString toString(PictureType type);
// Exactly the four texts, case-sensitive.
std::optional<PictureType> pictureTypeFromString(const QString& text);

} // namespace velora
