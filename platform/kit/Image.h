#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace velora::kit {

// The image of that name among the program's resources (":/images/<name>.svg", else ".png"
// with its "@2x" variant picked up for dense screens); a null icon when there is none, for
// the caller to decide. Each name is read once: later calls give the same image.
QIcon imageNamed(const QString& name);
// The name `image` was got by from imageNamed; empty for any other image.
QString imageName(const QIcon& image);

// A stencil image drawn in `color`: its shape kept, its colours replaced, at any size.
QIcon tinted(const QIcon& stencil, const QColor& color);

} // namespace velora::kit
