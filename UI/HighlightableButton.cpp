/*
 * Makes a button act as a menu row, lit by the pointer or by keyboard focus, with its own handling
 * of press and release. The tracker's hook rebuilds the tracking area, whose events arrive in
 * trackingEvent() and become setHighlighted() calls, as focus changes do. Highlight and enabled
 * state then go down the widget tree through notifySubviews(). A press sets tracking_, moves and
 * crossings keep inside_ current, and the release reads it to decide on the click.
 */
#include "HighlightableButton.h"

#include "kit/Color.h"
#include "kit/Layer.h"
#include "kit/MouseTracker.h"
#include "kit/TrackingArea.h"

#include <QMouseEvent>
#include <QPainter>

namespace velora {

HighlightableButton::HighlightableButton(QWidget* parent)
    : kit::Button(kit::Button::Type::Momentary, {}, parent), highlightLayer_(new kit::Layer(this))
{
    kit::MouseTracker::shared().setUpdateTrackingAreasHook(*this, [this] { updateTrackingAreas(); });
    // Reached with Tab, as a menu's rows are with the keyboard; a click leaves the keyboard where it was.
    setFocusPolicy(Qt::TabFocus);
}

HighlightableButton::~HighlightableButton()
{
    // The hook captures a bare `this` and must not outlive the button; with no tracker in
    // existence there is nothing to clear.
    if (auto* tracker = kit::MouseTracker::existing())
        tracker->setUpdateTrackingAreasHook(*this, {});
}

void HighlightableButton::awakeFromNib()
{
    kit::Layer::backing(*this);
    setEnabled(true);
    highlightLayerInstalled_ = true;
    updateTrackingAreas();
}

void HighlightableButton::updateTrackingAreas()
{
    auto& tracker = kit::MouseTracker::shared();
    // An area is made from the bounds of the moment, so a new size needs a new area; the old one
    // goes first, or both would report crossings.
    if (trackingArea_)
        tracker.removeTrackingArea(*this, trackingArea_);
    QPointer<HighlightableButton> self(this);
    trackingArea_ = std::make_shared<kit::TrackingArea>(
        QRectF(rect()),
        kit::TrackingArea::Options(kit::TrackingArea::MouseEnteredAndExited | kit::TrackingArea::ActiveInKeyWindow
                                   | kit::TrackingArea::AssumeInside),
        [self](const kit::Event& event) {
            if (self)
                self->trackingEvent(event);
        });
    tracker.addTrackingArea(*this, trackingArea_);
}

void HighlightableButton::trackingEvent(const kit::Event& event)
{
    // During a press a crossing updates inside_ too, so leaving the row counts even when no move
    // event reports it.
    if (tracking_ && event.window)
        inside_ = rect().contains(mapFrom(event.window, event.locationInWindow.toPoint()));
    if (event.type == kit::Event::MouseEntered)
        mouseEntered();
    else if (event.type == kit::Event::MouseExited)
        mouseExited();
}

void HighlightableButton::mouseEntered()
{
    setHighlighted(true);
}

void HighlightableButton::mouseExited()
{
    setHighlighted(false);
}

void HighlightableButton::setHighlighted(bool highlighted)
{
    if (!isEnabled())
        return;
    highlighted_ = highlighted;
    highlightLayer_->setBackgroundColor(highlighted ? kit::selectedMenuItemColor() : QColor(Qt::transparent));
    // paintEvent() reads the layer's colour itself, so a new colour needs a repaint.
    update();
    notifySubviews(*this, highlighted_, isEnabled());
}

void HighlightableButton::setEnabled(bool enabled)
{
    QWidget::setEnabled(enabled);
    // The requested value goes down, not isEnabled(), which stays false under a disabled parent.
    notifySubviews(*this, highlighted_, enabled);
}

void HighlightableButton::notifySubviews(const QWidget& view, bool highlighted, bool enabled)
{
    for (QWidget* subview : view.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* highlightable = dynamic_cast<Highlightable*>(subview)) {
            // Enabled goes first because a nested HighlightableButton ignores a highlight while
            // disabled, and a HighlightableTextField keeps the colour of its last change: enabled
            // and highlighted together, it takes its normal colour, then the highlight's.
            if (highlightable->isEnabled() != enabled)
                highlightable->setEnabled(enabled);
            if (highlightable->isHighlighted() != highlighted)
                highlightable->setHighlighted(highlighted);
        }
        notifySubviews(*subview, highlighted, enabled);
    }
}

void HighlightableButton::paintEvent(QPaintEvent* event)
{
    if (highlightLayerInstalled_) {
        QPainter painter(this);
        painter.fillRect(rect(), highlightLayer_->backgroundColor());
    }
    // With neither title nor image the base painting is skipped, and the child views are the whole
    // content.
    if (!title().isEmpty() || !image().isNull())
        kit::Button::paintEvent(event);
}

void HighlightableButton::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled() || !window()) {
        // Qt offers an ignored press to the parent widget.
        event->ignore();
        return;
    }
    tracking_ = true;
    inside_ = rect().contains(event->position().toPoint());
    event->accept();
}

void HighlightableButton::mouseMoveEvent(QMouseEvent* event)
{
    if (tracking_)
        inside_ = rect().contains(event->position().toPoint());
    event->accept();
}

// The release's own position is not looked at: the last one seen before it decides.
void HighlightableButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tracking_ || event->button() != Qt::LeftButton)
        return;
    tracking_ = false;
    event->accept();
    // As any kit button's click: `activated`, the control event, then the action once.
    if (inside_)
        performClick();
}

void HighlightableButton::focusInEvent(QFocusEvent* event)
{
    kit::Button::focusInEvent(event);
    setHighlighted(true);
}

void HighlightableButton::focusOutEvent(QFocusEvent* event)
{
    kit::Button::focusOutEvent(event);
    setHighlighted(false);
}

} // namespace velora
