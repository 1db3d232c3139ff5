/*
 * Takes a tooltip through stages: the pointer entering schedules it, the delay's end shows it in a
 * popover, and leaving, pressing or hiding the button cancels or closes it. The text comes from a
 * pair chosen by a flag; a fixed text is a pair of equal halves. Changes of texts, names or flag
 * go through refreshTooltip, which updates accessibility and an open tooltip together. The off
 * state leaves the widget enabled and filters presses and activation keys in the event handlers,
 * so hovering still shows the tooltip.
 */
#include "TooltipButton.h"

#include "Rivulo/MouseTracking.h"
#include "Rivulo/TooltipViewController.h"
#include "kit/Accessibility.h"
#include "kit/Popover.h"
#include "rx/Schedulers.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QGraphicsOpacityEffect>

namespace velora {

namespace {
constexpr double kOffOpacity = 0.4;

bool activates(const QKeyEvent& event)
{
    return event.key() == Qt::Key_Space || event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter;
}
} // namespace

TooltipButton::TooltipButton(QWidget* parent) : FlatButton(parent)
{
    setTracked(*this, true);
}

TooltipButton::~TooltipButton()
{
    pending_.dispose();
    flagSubscription_.dispose();
    if (popover_)
        popover_->close();
}

void TooltipButton::setTooltip(const QString& text, kit::RectEdge edge)
{
    // Without this an earlier flag would go on changing flag_ under the new text.
    flagSubscription_.dispose();
    texts_ = Texts{text, text};
    edge_ = edge;
    refreshTooltip();
}

void TooltipButton::setTooltip(const rx::Observable<bool>& flag, const QString& textForTrue,
                               const QString& textForFalse, kit::RectEdge edge)
{
    flagSubscription_.dispose();
    texts_ = Texts{textForTrue, textForFalse};
    edge_ = edge;
    // A value delivered through the main scheduler may arrive after the button is gone, hence the
    // guarded pointer. Until the first one arrives, flag_ keeps its last value, true in a new
    // button.
    flagSubscription_ = flag.observeOn(rx::Schedulers::main()).subscribe([self = QPointer<TooltipButton>(this)](bool value) {
        if (!self)
            return;
        self->flag_ = value;
        self->refreshTooltip();
    });
    refreshTooltip();
}

void TooltipButton::setAccessibilityNames(const QString& forTrue, const QString& forFalse)
{
    names_ = Texts{forTrue, forFalse};
    refreshTooltip();
}

void TooltipButton::setMainColor(const QColor& color)
{
    setBackgroundColor(color);
}

void TooltipButton::setSecondColor(const QColor& color)
{
    setHighlightedBackgroundColor(color);
}

void TooltipButton::setOn(bool on)
{
    on_ = on;
    // QWidget deletes its effect when another or null replaces it, so nothing is freed here. An
    // effect already set is kept when the button is switched off again.
    if (on) {
        setGraphicsEffect(nullptr);
    } else if (!graphicsEffect()) {
        auto* dimmed = new QGraphicsOpacityEffect;
        dimmed->setOpacity(kOffOpacity);
        setGraphicsEffect(dimmed);
    }
    setCursor(on ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

QString TooltipButton::tooltipText() const
{
    if (!texts_)
        return {};
    return flag_ ? texts_->forTrue : texts_->forFalse;
}

bool TooltipButton::isTooltipShown() const
{
    return popover_ && popover_->isShown();
}

void TooltipButton::hoverChanged(bool hovered)
{
    FlatButton::hoverChanged(hovered);
    if (!hovered) {
        hideTooltip();
        return;
    }
    // A second entry before the delay ends restarts the wait instead of leaving two timers
    // running.
    pending_.dispose();
    if (tooltipText().isEmpty())
        return;
    pending_ = rx::Schedulers::main()->scheduleAfter(tooltipDelay, [self = QPointer<TooltipButton>(this)] {
        if (self)
            self->showTooltip();
    });
}

void TooltipButton::showTooltip()
{
    if (tooltipText().isEmpty() || !isVisible())
        return;
    if (!popover_) {
        popover_ = new kit::Popover(this);
        tooltip_ = std::make_shared<TooltipViewController>();
        popover_->setContentViewController(tooltip_);
    }
    tooltip_->view();
    tooltip_->setInfoString(tooltipText());
    popover_->show(rect(), this, edge_);
}

void TooltipButton::hideTooltip()
{
    pending_.dispose();
    if (popover_ && popover_->isShown())
        popover_->close();
}

void TooltipButton::refreshTooltip()
{
    kit::setAccessibilityLabel(*this, names_ ? (flag_ ? names_->forTrue : names_->forFalse) : tooltipText());
    // Texts such as "Add" and "Remove" report flag_ as the checked state; two equal texts report
    // none, so a fixed tooltip does not make the button a toggle.
    kit::setAccessibilityChecked(*this, texts_ && texts_->forTrue != texts_->forFalse ? std::optional<bool>(flag_) : std::nullopt);
    if (!isTooltipShown())
        return;
    if (tooltipText().isEmpty())
        hideTooltip();
    else
        tooltip_->setInfoString(tooltipText());
}

void TooltipButton::mousePressEvent(QMouseEvent* event)
{
    // Also cancels a tooltip still waiting, so that one does not open after the press while the
    // pointer rests here.
    hideTooltip();
    if (!on_) {
        // Accepting keeps the press from travelling on to the parent widget.
        event->accept();
        return;
    }
    FlatButton::mousePressEvent(event);
}

void TooltipButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!on_) {
        event->accept();
        return;
    }
    FlatButton::mouseReleaseEvent(event);
}

void TooltipButton::keyPressEvent(QKeyEvent* event)
{
    // Space, Return and Enter stop here while the button is off; other keys still go to the base
    // class.
    if (!on_ && activates(*event))
        event->accept();
    else
        FlatButton::keyPressEvent(event);
}

void TooltipButton::keyReleaseEvent(QKeyEvent* event)
{
    if (!on_ && activates(*event))
        event->accept();
    else
        FlatButton::keyReleaseEvent(event);
}

void TooltipButton::hideEvent(QHideEvent* event)
{
    hideTooltip();
    FlatButton::hideEvent(event);
}

} // namespace velora
