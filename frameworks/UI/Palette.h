#pragma once

#include <QColor>

namespace velora::ui {

// The framework's gold, worn by marks such as a favourite.
inline QColor goldColor()
{
    return QColor(0xf5, 0xb7, 0x00);
}

} // namespace velora::ui
