#pragma once

#include <QString>
#include <optional>

namespace velora {

// How a picture is fitted into a bounded size.
enum class FillMode { stretch, aspectFit, aspectFill };

QString toString(FillMode mode);
std::optional<FillMode> fillModeFromString(const QString& text);

} // namespace velora
