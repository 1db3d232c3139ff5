#pragma once

#include "PopoverController.h"
#include "kit/Panel.h"

#include <QPointer>
#include <memory>

namespace velora {

class PopoverWindowFrame;

// The borderless, clear panel of a popover: its own content view is the frame view that draws
// the shape, and the popover's content sits inside it, inset by the arrow height. It becomes
// key, never main.
class PopoverWindow : public kit::Panel {
    Q_OBJECT
public:
    explicit PopoverWindow(const QRect& contentRect = {});
    ~PopoverWindow() override;

    // Setting none keeps the current content. The first content makes the frame view.
    QWidget* popoverContentView() const { return popoverContentView_; }
    void setPopoverContentView(QWidget* view);
    // None until content has been set.
    PopoverWindowFrame* frameView() const;

    // The content inside a frame of that size, and the reverse; zero without a frame view.
    QRect contentRect(const QRect& frame) const;
    QRect frameRect(const QRect& content) const;

    // Shown, or zooming in.
    bool isVisible() const;
    bool canBecomeKey() const override { return true; }
    bool canBecomeMain() const { return false; }
    // Escape closes through the controller when it says so; the key goes no further.
    bool cancelOperation() override;

    // Held weakly; the controller sets and clears it.
    PopoverController* popoverController() const { return popoverController_; }
    void setPopoverController(PopoverController* controller) { popoverController_ = controller; }

    void presentAnimated();
    void presentWithPopAnimation();
    void presentWithFadeAnimation();
    void dismissAnimated();

    // The snapshot window of the zoom, while it runs.
    kit::Window* zoomWindow() const { return zoomWindow_.get(); }

private:
    // Without a compositor a clear window shows black: the window is cut to the drawn shape.
    void updateMask();
    std::unique_ptr<kit::Window> snapshotWindow(const QRect& rect);
    void zoomDidEnd();

    QPointer<QWidget> popoverContentView_;
    QPointer<PopoverController> popoverController_;
    std::unique_ptr<kit::Window> zoomWindow_;
};

} // namespace velora
