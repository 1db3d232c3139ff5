#pragma once

#include "Compendo/GridComponent.h"

namespace velora {

// The model's picture clipped to a circle, its title underneath.
class CircularGridComponent : public GridComponent {
    Q_OBJECT
    Q_CLASSINFO("Bundle", "Compendo")
public:
    CircularGridComponent();

protected:
    ImageProcessorPtr pictureProcessor() const override;
};

} // namespace velora
