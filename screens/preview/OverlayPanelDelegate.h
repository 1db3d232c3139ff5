#pragma once

#include "kit/WindowDelegate.h"

namespace velora {

class OverlayPanel;

// What an overlay panel hands on: the Escape it never passes to its base.
class OverlayPanelDelegate : public kit::WindowDelegate {
public:
    virtual void cancelOperation(OverlayPanel* sender) = 0;
};

} // namespace velora
