/*
 * Recolours a label when its highlight or enabled state changes, saving the colour it first had so
 * that either change can return to it.
 */
#include "HighlightableTextField.h"

#include "kit/Color.h"

namespace velora {

HighlightableTextField::HighlightableTextField(const QString& text, QWidget* parent) : kit::TextField(text, parent)
{
    setEditable(false);
    setBordered(false);
    setDrawsBackground(false);
}

void HighlightableTextField::takeNormalColor()
{
    if (!normalColor_)
        normalColor_ = textColor();
}

void HighlightableTextField::setHighlighted(bool highlighted)
{
    kit::TextField::setHighlighted(highlighted);
    // Saved before the recolouring below, or the highlight colour itself would become the normal
    // one.
    takeNormalColor();
    setTextColor(highlighted ? kit::selectedMenuItemTextColor() : *normalColor_);
}

void HighlightableTextField::setEnabled(bool enabled)
{
    enabled_ = enabled;
    QWidget::setEnabled(enabled);
    takeNormalColor();
    setTextColor(enabled ? *normalColor_ : kit::secondaryLabelColor());
}

} // namespace velora
