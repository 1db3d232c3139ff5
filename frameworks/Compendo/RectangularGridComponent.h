#pragma once

#include "Compendo/GridComponent.h"

namespace velora {

// The model's picture with its title underneath.
class RectangularGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    RectangularGridComponent();
};

} // namespace velora
