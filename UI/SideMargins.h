#pragma once

#include <QMargins>

class QLayout;

namespace velora {

// Sets the side margins of `layout`, a widget's `width` wide: `preferred` while `content` fits
// between them, narrower on both sides in proportion, down to none, where it would not. The top
// and bottom stay as `preferred` says.
void giveSideMarginsTo(QLayout& layout, const QMargins& preferred, int width, int content);

} // namespace velora
