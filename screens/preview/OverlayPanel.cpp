/*
 * Routes the panel's cancel request to its window delegate, found by a run-time cast because not
 * every delegate takes it.
 */
#include "OverlayPanel.h"

#include "OverlayPanelDelegate.h"

namespace velora {

OverlayPanel::OverlayPanel(const QRect& contentRect, StyleMask style, QScreen* screen)
    : kit::Panel(contentRect, style, screen)
{
}

bool OverlayPanel::cancelOperation()
{
    if (auto* delegate = dynamic_cast<OverlayPanelDelegate*>(this->delegate()))
        delegate->cancelOperation(this);
    return true;
}

} // namespace velora
