/*
 * Maps the Roll state to the button's image. The constructor starts with the image for "not in the
 * Roll", and each value sent to the binder replaces it.
 */
#include "StatusButton.h"

#include "kit/Image.h"

namespace velora {

namespace {

void showInRoll(StatusButton& button, bool inRoll)
{
    button.setImage(kit::imageNamed(inRoll ? QStringLiteral("compendo_in_roll") : QStringLiteral("compendo_not_in_roll")));
}

} // namespace

StatusButton::StatusButton(QWidget* parent) : TooltipButton(parent)
{
    showInRoll(*this, false);
}

rx::Binder<bool> StatusButton::inRoll()
{
    return rx::Binder<bool>(this, [](StatusButton& button, bool inRoll) { showInRoll(button, inRoll); });
}

} // namespace velora
