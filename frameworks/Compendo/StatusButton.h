#pragma once

#include "UI/TooltipButton.h"
#include "rx/qt/Binder.h"

namespace velora {

// A tooltip button that shows by its image whether a picture is in the Roll: a tick while it
// is, a plus while it is not.
class StatusButton : public TooltipButton {
    Q_OBJECT
public:
    explicit StatusButton(QWidget* parent = nullptr);

    rx::Binder<bool> inRoll();
};

} // namespace velora
