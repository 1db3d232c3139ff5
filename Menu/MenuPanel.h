#pragma once

#include "kit/Panel.h"

#include <QColor>

namespace velora {

// The drop-down window under the tray item: borderless, on top of other windows, on every
// workspace; it can become key, and Esc gives key status up (its controller then closes it).
class MenuPanel : public kit::Panel {
    Q_OBJECT
public:
    MenuPanel();

    bool canBecomeKey() const override { return true; }
    bool cancelOperation() override;

    // What the X server shows where the window is not drawn yet, as after it was moved or
    // resized: without a compositor, the colour the panel is drawn in rather than black.
    void setUndrawnColor(const QColor& color);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void applyUndrawnColor();

    QColor undrawn_;
};

} // namespace velora
