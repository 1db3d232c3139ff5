#include "Color.h"

namespace velora {

QColor gold() { return QColor::fromRgbF(1.0f, 0.8f, 0.0f, 1.0f); }

} // namespace velora
