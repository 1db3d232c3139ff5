/*
 * Passes Roll and favourite states from two binders on to the cell's buttons, without keeping
 * either state in the cell.
 */
#include "RectangularImageGridComponent.h"

#include "CompendoImages.h"

namespace velora {

RectangularImageGridComponent::RectangularImageGridComponent()
    : GridComponent(QStringLiteral("RectangularImageGridComponent"))
{
}

rx::Binder<bool> RectangularImageGridComponent::inRoll()
{
    return rx::Binder<bool>(this, [](RectangularImageGridComponent& cell, bool inRoll) {
        // view() is called for its effect alone, ahead of any use of the button.
        cell.view();
        cell.queueButton_->inRoll().onNext(inRoll);
    });
}

rx::Binder<bool> RectangularImageGridComponent::isFavorite()
{
    return rx::Binder<bool>(this, [](RectangularImageGridComponent& cell, bool favorite) {
        cell.view();
        cell.favoriteButton_->setImage(favoriteImage(favorite));
    });
}

} // namespace velora
