/*
 * Sets the background and image colours of a button for its normal and highlighted states, either
 * as a resting pair that changes on a press or as one look kept in both.
 */
#include "RollButtonColors.h"

#include "UI/FlatButton.h"

namespace velora {

void setRestingColors(FlatButton& button)
{
    button.setBackgroundColor(Qt::transparent);
    button.setHighlightedBackgroundColor(rollColors::accent);
    button.setImageColor(rollColors::text);
    button.setHighlightedImageColor(Qt::white);
}

void setAppearance(FlatButton& button, bool flat)
{
    const QColor fill = flat ? QColor(Qt::transparent) : rollColors::accent;
    const QColor image = flat ? rollColors::flat : QColor(Qt::white);
    button.setBackgroundColor(fill);
    button.setHighlightedBackgroundColor(fill);
    button.setImageColor(image);
    button.setHighlightedImageColor(image);
}

} // namespace velora
