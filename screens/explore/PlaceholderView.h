#pragma once

#include "UI/EmptyViewPlaceholder.h"

class QWidget;

namespace velora {

// A placeholder of `mode` laid over the whole of `view`, above everything it holds, edges
// pinned; visible until told otherwise.
EmptyViewPlaceholder* makePlaceholder(QWidget& view, EmptyViewPlaceholder::Mode mode);

} // namespace velora
