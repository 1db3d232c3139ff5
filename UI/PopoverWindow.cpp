/*
 * Puts popover content inside a frame view that draws the shape, cuts the window to that shape,
 * and animates the window in and out. Content has to be set before presenting, because the frame
 * view it creates supplies the arrow direction and the margin. The pop animation zooms a picture
 * of the panel in a separate window and shows the real panel only when the zoom ends, while the
 * fades change the alpha of the panel itself. Each animation ends by calling the controller's
 * `animationDidStop`.
 */
#include "PopoverWindow.h"

#include "PopoverController.h"
#include "PopoverWindowFrame.h"
#include "animation/Engine.h"
#include "animation/ImplicitAnimation.h"
#include "animation/KeyframeAnimation.h"
#include "animation/Property.h"
#include "kit/EdgePins.h"
#include "kit/ImageView.h"

#include <QPainterPath>
#include <QRegion>

namespace velora {

namespace {

constexpr QSize zoomStartSize(20, 20);
constexpr double zoomOvershoot = 1.2;

} // namespace

PopoverWindow::PopoverWindow(const QRect& contentRect) : kit::Panel(contentRect, kit::Window::Borderless)
{
    setOpaque(false);
    setHasShadow(true);
    setBackgroundColor(Qt::transparent);
}

PopoverWindow::~PopoverWindow() = default;

// The cast gives null until a frame view is installed, and the other methods use that null as
// their test for "no content yet".
PopoverWindowFrame* PopoverWindow::frameView() const
{
    return qobject_cast<PopoverWindowFrame*>(contentView());
}

void PopoverWindow::setPopoverContentView(QWidget* view)
{
    if (!view)
        return;
    // Read first, because the local `frame` declared next hides the method of the same name.
    const QSize size = frame().size();
    PopoverWindowFrame* frame = frameView();
    if (!frame) {
        frame = new PopoverWindowFrame(QRect(QPoint(), size));
        connect(frame, &PopoverWindowFrame::shapeChanged, this, &PopoverWindow::updateMask);
        setContentView(frame);
        // Called directly as well, so that the first mask does not depend on the installation
        // causing a resize.
        updateMask();
    }
    // The old view is detached, not deleted. Setting the same view again skips this step.
    if (popoverContentView_ && popoverContentView_ != view)
        popoverContentView_->setParent(nullptr);
    popoverContentView_ = view;
    const int inset = qRound(frame->arrowSize().height());
    view->setParent(frame);
    // With the default arrow height of 12, a 224 x 124 window gives the content 200 x 100 at (12,
    // 12).
    view->setGeometry(QRect(QPoint(), size).adjusted(inset, inset, -inset, -inset));
    kit::EdgePins::pin(*view, QMargins(inset, inset, inset, inset));
    view->show();
}

void PopoverWindow::updateMask()
{
    const PopoverWindowFrame* frame = frameView();
    // The curves are flattened into one polygon with whole-number points, so the cut edge is not
    // antialiased.
    const QPolygon outline = frame ? frame->outline().toFillPolygon().toPolygon() : QPolygon();
    if (outline.isEmpty())
        clearMask();
    else
        setMask(QRegion(outline));
}

// The position of `frame` is dropped: the result is relative to the window. A 224 x 124 frame at
// (50, 80) gives (12, 12), 200 x 100 when the arrow height is 12.
QRect PopoverWindow::contentRect(const QRect& frame) const
{
    const PopoverWindowFrame* view = frameView();
    if (!view)
        return {};
    const int inset = qRound(view->arrowSize().height());
    return QRect(QPoint(), frame.size()).adjusted(inset, inset, -inset, -inset);
}

// Unlike `contentRect`, this keeps the position: content of 200 x 100 at (50, 80) gives a frame of
// 224 x 124 at (38, 68).
QRect PopoverWindow::frameRect(const QRect& content) const
{
    const PopoverWindowFrame* view = frameView();
    if (!view)
        return {};
    const int inset = qRound(view->arrowSize().height());
    return content.adjusted(-inset, -inset, inset, inset);
}

bool PopoverWindow::isVisible() const
{
    // During a pop the panel itself is still hidden, so the zoom window has to count, or a second
    // `presentAnimated` would start another zoom.
    return QWidget::isVisible() || (zoomWindow_ && zoomWindow_->isVisible());
}

bool PopoverWindow::cancelOperation()
{
    if (popoverController_ && popoverController_->closesWhenEscapeKeyPressed)
        popoverController_->close();
    return true;
}

void PopoverWindow::presentAnimated()
{
    if (isVisible())
        return;
    // Without a controller the pop is used. `fadeOut` matches neither branch, so nothing is shown
    // from here.
    if (!popoverController_ || popoverController_->animationType == PopoverAnimationType::pop)
        presentWithPopAnimation();
    else if (popoverController_->animationType != PopoverAnimationType::fadeOut)
        presentWithFadeAnimation();
}

void PopoverWindow::presentWithFadeAnimation()
{
    // Cleared before ordering front, so the panel does not flash at full opacity.
    setAlphaValue(0);
    makeKeyAndOrderFront();
    // The completion runs later, when the panel may be gone; the weak pointer turns it into a
    // no-op then.
    QPointer<PopoverWindow> self(this);
    animation::runAnimationGroup([this](animation::GroupContext&) { animation::animator(*this).setAlphaValue(1); },
                                 [self] {
                                     if (self && self->popoverController_)
                                         self->popoverController_->animationDidStop();
                                 });
}

void PopoverWindow::dismissAnimated()
{
    QPointer<PopoverWindow> self(this);
    animation::runAnimationGroup(
        [this](animation::GroupContext&) {
            // When closed in mid-zoom, the picture is what the user sees, so it fades together
            // with the panel.
            if (zoomWindow_)
                animation::animator(*zoomWindow_).setAlphaValue(0);
            animation::animator(*this).setAlphaValue(0);
        },
        [self] {
            if (self && self->popoverController_)
                self->popoverController_->animationDidStop();
        });
}

void PopoverWindow::presentWithPopAnimation()
{
    const QRect final = frame();
    const PopoverArrowDirection direction = frameView() ? frameView()->arrowDirection() : PopoverArrowDirection::undefined;
    QRect start;
    QRect overshoot;
    if (popoverController_) {
        // Starting on the same side of the anchor makes the popover appear to grow out of it. A 20
        // x 20 content with an arrow height of 12 starts as a 44 x 44 frame.
        start = popoverController_->popoverFrame(zoomStartSize, direction);
        overshoot = popoverController_->popoverFrame(QSizeF(final.size()) * zoomOvershoot, direction);
    }
    if (zoomWindow_)
        zoomWindow_.release()->deleteLater();
    zoomWindow_ = snapshotWindow(start);
    // Transparent before it is ordered front, so the small picture fades in as it grows.
    zoomWindow_->setAlphaValue(0);
    zoomWindow_->orderFront();

    QPointer<PopoverWindow> self(this);
    // The block captures the local rectangles by reference, so it has to run before this method
    // returns. The zoom's completion outlives the call and captures only the weak pointer.
    animation::runAnimationGroup([&](animation::GroupContext& context) {
        auto zoom = std::make_shared<animation::KeyframeAnimation>(QString::fromLatin1(animation::properties::windowFrame));
        zoom->setValues({QRectF(start), QRectF(overshoot), QRectF(final)});
        zoom->setDuration(context.duration);
        zoom->setCompletion([self](bool) {
            if (self)
                self->zoomDidEnd();
        });
        animation::add(*zoomWindow_, QStringLiteral("frame"), zoom);
        animation::animator(*zoomWindow_).setAlphaValue(1);
    });
}

// The popover's look at `rect`: a borderless clear window showing a picture of it, stretched.
std::unique_ptr<kit::Window> PopoverWindow::snapshotWindow(const QRect& rect)
{
    // Renders the panel with its child widgets without showing it, so its content must be in place
    // by now.
    const QPixmap picture = grab();
    auto window = std::make_unique<kit::Window>(rect, kit::Window::Borderless);
    window->setOpaque(false);
    window->setBackgroundColor(Qt::transparent);
    window->setHasShadow(hasShadow());
    window->setLevel(level());
    auto* image = new kit::ImageView;
    image->setImageScaling(kit::ImageView::Scaling::AxesIndependently);
    image->setImage(QIcon(picture));
    window->setContentView(image);
    return window;
}

void PopoverWindow::zoomDidEnd()
{
    // A fade-out leaves the panel at alpha 0, so it is restored before showing. The panel comes up
    // before the picture goes, leaving no gap between them.
    setAlphaValue(1);
    makeKeyAndOrderFront();
    if (zoomWindow_) {
        zoomWindow_->orderOut();
        // This runs from the completion of an animation on that very window, so deletion waits for
        // the event loop. Releasing empties the pointer at once, and `isVisible` then depends on
        // the panel alone.
        zoomWindow_.release()->deleteLater();
    }
    if (popoverController_)
        popoverController_->animationDidStop();
}

} // namespace velora
