#pragma once

#include "Highlightable.h"
#include "kit/Button.h"

#include <QPointer>
#include <memory>

namespace velora {

namespace kit {
class Layer;
class TrackingArea;
}

// A row that behaves like a menu item: highlighted in the selected-menu-item colour while the
// pointer is inside, acting on a click anywhere in it, and passing its highlight and enabled
// state down to every Highlightable view inside it. A press acts when the last position seen
// before the release was inside, reported as any kit button's click; no pressed state is shown.
class HighlightableButton : public kit::Button, public Highlightable {
    Q_OBJECT
public:
    explicit HighlightableButton(QWidget* parent = nullptr);
    ~HighlightableButton() override;

    // What loading from a nib does after building the button: layer-backed, enabled whatever
    // the nib said, the highlight layer installed behind the content, the tracking area made.
    // A button made in code is not configured.
    void awakeFromNib();

    bool isHighlighted() const override { return highlighted_; }
    // Ignored while disabled.
    void setHighlighted(bool highlighted) override;
    bool isEnabled() const override { return QWidget::isEnabled(); }
    // Keeps the highlight as it is.
    void setEnabled(bool enabled) override;

    kit::Layer& highlightLayer() const { return *highlightLayer_; }
    bool hasHighlightLayerInstalled() const { return highlightLayerInstalled_; }
    const std::shared_ptr<kit::TrackingArea>& trackingArea() const { return trackingArea_; }

    void mouseEntered();
    void mouseExited();
    void updateTrackingAreas();

    // Depth first through `view`'s subviews: enabled first, then highlighted, each only where it
    // differs.
    static void notifySubviews(const QWidget& view, bool highlighted, bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    // The keyboard's row shows as the pointer's does.
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void trackingEvent(const kit::Event& event);

    kit::Layer* highlightLayer_;
    bool highlighted_ = false;
    bool highlightLayerInstalled_ = false;
    std::shared_ptr<kit::TrackingArea> trackingArea_;
    bool tracking_ = false;
    bool inside_ = false;
};

} // namespace velora
