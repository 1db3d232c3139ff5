#pragma once

#include <QFont>

namespace velora::kit {

enum class FontWeight { UltraLight, Thin, Light, Regular, Medium, Semibold, Bold, Heavy, Black };

// The interface font at `size` pixels (a size in points of the design is the same number of
// pixels here), in DejaVu Sans where installed.
QFont systemFont(double size, FontWeight weight = FontWeight::Regular);
QFont boldSystemFont(double size);

} // namespace velora::kit
