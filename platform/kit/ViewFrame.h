#pragma once

#include <QRect>
#include <functional>

class QWidget;

namespace velora::kit {

// Where our own layouts (stack views, edge pins) place a view. Inside an animation group that
// allows implicit animation, the group's hook animates the change instead of jumping.
void setViewFrame(QWidget& view, const QRect& frame);

// Set by the animation layer for the length of a group's changes; empty restores plain setting.
using ViewFrameHook = std::function<void(QWidget&, const QRect&)>;
void setViewFrameHook(ViewFrameHook hook);

// Lays out now every view of our own layouts under `root` (itself included) that waits for it.
void layoutSubtreeIfNeeded(QWidget& root);

// A view that places its subviews itself. A change asks for a layout, which runs once on the
// next pass of the event loop, or at once through layoutSubtreeIfNeeded.
class SelfLayout {
public:
    virtual ~SelfLayout() = default;
    bool needsLayout() const { return needsLayout_; }
    void setNeedsLayout();
    void layoutIfNeeded();

protected:
    explicit SelfLayout(QWidget& self) : self_(self) {}
    virtual void layout() = 0;

private:
    QWidget& self_;
    bool needsLayout_ = false;
};

} // namespace velora::kit
