#pragma once

#include "kit/Panel.h"

namespace velora {

// A borderless panel over a whole screen that can be key and hands Escape to its delegate.
class OverlayPanel : public kit::Panel {
    Q_OBJECT
public:
    explicit OverlayPanel(const QRect& contentRect, StyleMask style = StyleMask(Borderless), QScreen* screen = nullptr);

    bool canBecomeKey() const override { return true; }
    // Taken whatever the delegate is; only an overlay delegate hears of it.
    bool cancelOperation() override;
};

} // namespace velora
