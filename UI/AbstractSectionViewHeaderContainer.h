#pragma once

#include "HeaderContainer.h"

namespace velora {

// Hosts a sectioned screen's body header.
class AbstractSectionViewHeaderContainer : public HeaderContainer {
    Q_OBJECT
public:
    using HeaderContainer::HeaderContainer;
};

} // namespace velora
