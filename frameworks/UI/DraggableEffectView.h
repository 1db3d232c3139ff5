#pragma once

#include "kit/VisualEffectView.h"

#include <optional>

namespace velora {

// A translucent backdrop that moves its window when dragged: through the window system where
// it offers that, else by following the pointer.
class DraggableEffectView : public kit::VisualEffectView {
    Q_OBJECT
public:
    explicit DraggableEffectView(QWidget* parent = nullptr);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Where the pointer grabbed the window, from the window's origin.
    std::optional<QPoint> grab_;
};

} // namespace velora
