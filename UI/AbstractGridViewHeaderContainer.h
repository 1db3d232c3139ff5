#pragma once

#include "HeaderContainer.h"

namespace velora {

// Hosts a grid screen's header in the section-header place.
class AbstractGridViewHeaderContainer : public HeaderContainer {
    Q_OBJECT
public:
    using HeaderContainer::HeaderContainer;
};

} // namespace velora
