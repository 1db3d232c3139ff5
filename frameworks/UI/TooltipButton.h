#pragma once

#include "UI/FlatButton.h"
#include "kit/RectEdge.h"
#include "rx/Disposable.h"

#include <QPointer>
#include <optional>

namespace velora {

namespace kit {
class Popover;
}
class TooltipViewController;

// A flat button with a tooltip, a main colour at rest and a second colour while hovered or
// pressed, and an off state. The tooltip opens on its edge half a second after the pointer
// entered (on the main scheduler) and closes when the pointer leaves or the button is pressed.
// Screen readers read the tooltip's text as its name, unless the button is given names of its
// own (a tooltip says "Add to Roll", the name may say what to); one with two texts is a toggle,
// pressed while its flag is true. An off button takes no key either.
class TooltipButton : public FlatButton {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds tooltipDelay{500};

    explicit TooltipButton(QWidget* parent = nullptr);
    ~TooltipButton() override;

    // A fixed text.
    void setTooltip(const QString& text, kit::RectEdge edge);
    // One of two texts as the latest value of `flag` says; a tooltip on screen follows it.
    void setTooltip(const rx::Observable<bool>& flag, const QString& textForTrue, const QString& textForFalse,
                    kit::RectEdge edge);

    // What screen readers name the button by in place of the tooltip's text: one name, or one
    // for each value of the tooltip's flag.
    void setAccessibilityNames(const QString& name) { setAccessibilityNames(name, name); }
    void setAccessibilityNames(const QString& forTrue, const QString& forFalse);

    // The fill at rest, then the fill while hovered or pressed.
    void setMainColor(const QColor& color);
    void setSecondColor(const QColor& color);

    // Off dims the button and drops its clicks; on at first.
    bool isOn() const { return on_; }
    void setOn(bool on);

protected:
    void hoverChanged(bool hovered) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    // The text the tooltip shows now; empty when it has none.
    QString tooltipText() const;
    bool isTooltipShown() const;
    void showTooltip();
    void hideTooltip();
    void refreshTooltip();

    struct Texts {
        QString forTrue;
        QString forFalse;
    };
    std::optional<Texts> texts_;
    std::optional<Texts> names_;
    bool flag_ = true;
    kit::RectEdge edge_ = kit::RectEdge::MaxY;
    bool on_ = true;
    QPointer<kit::Popover> popover_;
    std::shared_ptr<TooltipViewController> tooltip_;
    rx::Disposable pending_;
    rx::Disposable flagSubscription_;
};

} // namespace velora
