#pragma once

#include "kit/Panel.h"

namespace velora {

// The drop-down window under the tray item: borderless, on top of other windows, on every
// workspace; it can become key, and Esc gives key status up (its controller then closes it).
class MenuPanel : public kit::Panel {
    Q_OBJECT
public:
    MenuPanel();

    bool canBecomeKey() const override { return true; }
    bool cancelOperation() override;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace velora
