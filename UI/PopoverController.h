#pragma once

#include "PopoverAnimationType.h"
#include "PopoverArrowDirection.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <optional>

namespace velora {

struct Notification;
class PopoverWindow;

namespace kit {
class ViewController;
}

// A self-drawn popover beside an anchor rectangle of a view, its arrow pointing at it: a child
// window of the anchor's window while shown, closed by Escape, by losing key status, by the
// application going inactive or after a set time, as its flags say. Geometry is in Qt's global
// coordinates (y grows downwards). Main thread only.
class PopoverController : public QObject {
    Q_OBJECT
public:
    explicit PopoverController(std::shared_ptr<kit::ViewController> contentViewController = nullptr);
    ~PopoverController() override;

    const std::shared_ptr<kit::ViewController>& contentViewController() const { return contentViewController_; }
    // The same controller changes nothing; another sets the content size to its view's size
    // (zero for none) and, when it has a view, makes it the window's content.
    void setContentViewController(std::shared_ptr<kit::ViewController> controller);
    const QSizeF& contentSize() const { return contentSize_; }
    // Negative sides read 0.
    void setContentSize(const QSizeF& size);

    QWidget* positionView() const { return positionView_; }
    void setPositionView(QWidget* view) { positionView_ = view; }
    bool animates = true;
    PopoverAnimationType animationType = PopoverAnimationType::pop;
    bool closesWhenEscapeKeyPressed = true;
    bool closesWhenPopoverResignsKey = true;
    bool closesWhenApplicationBecomesInactive = false;
    bool isVisible() const;

    // The appearance lives in the frame view; without one the getters give the defaults and
    // the setters do nothing.
    QColor backgroundColor() const;
    void setBackgroundColor(const QColor& color);
    std::optional<QColor> topHighlightColor() const;
    void setTopHighlightColor(const std::optional<QColor>& color);
    QColor borderColor() const;
    void setBorderColor(const QColor& color);
    double borderWidth() const;
    void setBorderWidth(double width);
    double cornerRadius() const;
    void setCornerRadius(double radius);
    QSizeF arrowSize() const;
    void setArrowSize(const QSizeF& size);
    PopoverArrowDirection arrowDirection() const;
    void setArrowDirection(PopoverArrowDirection direction);

    // Shows the popover beside `rect` of `view`, preferring `direction`; anchored, it follows the
    // view's frame changes. With a duration it closes that many seconds later. Ignored while shown.
    void present(const QRectF& rect, QWidget* view, PopoverArrowDirection direction, bool anchorsToPositionView,
                 std::optional<double> duration = std::nullopt);
    // Animated or at once, as the type says; ignored while hidden.
    void close();
    // Chooses the direction again for the current anchor; the window does not move.
    void recalculateAndResetArrowDirection();
    // The window frame for a content size: the content plus the arrow height on every side,
    // beside the anchor on the side opposite the arrow; zero for `undefined`.
    QRect popoverFrame(const QSizeF& contentSize, PopoverArrowDirection direction) const;

    // The anchor rectangle, in the view's and in global coordinates.
    const QRectF& viewRect() const { return viewRect_; }
    const QRectF& screenRect() const { return screenRect_; }

    PopoverWindow& popoverWindow() const { return *popoverWindow_; }

    // Notification handlers and the end of an alpha animation of the window.
    void positionViewFrameChanged();
    void closePopover(const Notification& notification);
    void applicationDidBecomeActive();
    void animationDidStop();

private:
    PopoverArrowDirection arrowDirectionFor(PopoverArrowDirection preferred) const;
    QRectF anchorOnScreen() const;
    // Sets the window's frame at once, ending a frame animation under way.
    void placeWindow(const QRect& frame);
    void attachToParent();
    void finishClosing();
    // Runs an alpha change of the window (and its zoom window) through the window animator.
    void animateAlpha(double alpha);

    QSizeF contentSize_;
    std::shared_ptr<kit::ViewController> contentViewController_;
    QRectF viewRect_;
    QRectF screenRect_;
    std::unique_ptr<PopoverWindow> popoverWindow_;
    QPointer<QWidget> positionView_;
    QPointer<kit::Window> parentWindow_;
    rx::DisposeBag observers_;
    rx::DisposeBag timedClose_;
};

} // namespace velora
