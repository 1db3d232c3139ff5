#pragma once

#include <QColor>

namespace velora {

// The program's gold: favourites and highlights.
QColor gold();

} // namespace velora
