#pragma once

#include <QColor>
#include <QImage>
#include <QSize>

namespace velora::bench {

// Gradients under many soft shapes and fine grain: saved as JPEG it costs what a photograph does.
QImage photograph(QSize size, int seed, QColor top, QColor bottom);

} // namespace velora::bench
