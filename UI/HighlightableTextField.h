#pragma once

#include "Highlightable.h"
#include "kit/TextField.h"

#include <optional>

namespace velora {

// A label that recolours itself by the state of its row: the selected-menu-item text colour
// while highlighted, the secondary label colour while disabled, else the colour it had at its
// first change. Each change decides from its own state alone; the last one wins.
class HighlightableTextField : public kit::TextField, public Highlightable {
    Q_OBJECT
public:
    explicit HighlightableTextField(const QString& text = {}, QWidget* parent = nullptr);

    bool isHighlighted() const override { return kit::TextField::isHighlighted(); }
    void setHighlighted(bool highlighted) override;
    // The state set here: Qt also disables a view whose superview is disabled.
    bool isEnabled() const override { return enabled_; }
    void setEnabled(bool enabled) override;

    const std::optional<QColor>& normalColor() const { return normalColor_; }

private:
    void takeNormalColor();

    std::optional<QColor> normalColor_;
    bool enabled_ = true;
};

} // namespace velora
