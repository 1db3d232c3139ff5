/*
 * Moves an overlay into a view and shows it on top; a repeated call leaves a visible overlay
 * untouched.
 */
#include "CoverView.h"

#include "kit/Covering.h"
#include "kit/EdgePins.h"

#include <QWidget>

namespace velora {

void cover(QWidget& view, QWidget& overlay)
{
    if (overlay.parentWidget() == &view && overlay.isVisible())
        return;
    // setParent hides the widget, so show() has to come later.
    overlay.setParent(&view);
    kit::EdgePins::pin(overlay);
    kit::makeCovering(overlay);
    overlay.raise();
    overlay.show();
}

} // namespace velora
