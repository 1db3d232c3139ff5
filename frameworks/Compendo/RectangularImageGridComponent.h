#pragma once

#include "Compendo/GridComponent.h"
#include "Compendo/StatusButton.h"
#include "UI/TooltipButton.h"
#include "rx/qt/Binder.h"

#include <QPointer>

namespace velora {

// The model's picture alone, with a bar of buttons: into the Roll, favourite and share.
class RectangularImageGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    RectangularImageGridComponent();

    StatusButton* queueButton() const { return queueButton_; }
    TooltipButton* favoriteButton() const { return favoriteButton_; }
    TooltipButton* shareButton() const { return shareButton_; }

    // True while the picture is in the Roll.
    rx::Binder<bool> inRoll();
    // True while the picture is a favourite.
    rx::Binder<bool> isFavorite();

private:
    friend void registerCompendoNibs();
    QPointer<StatusButton> queueButton_;
    QPointer<TooltipButton> favoriteButton_;
    QPointer<TooltipButton> shareButton_;
};

} // namespace velora
