#pragma once

#include <QString>

namespace velora {

// Stand-in: the Roll screen's model reduced to its title until the Roll issue lands.
class RollViewModel {
public:
    virtual ~RollViewModel() = default;
    virtual QString title() const = 0;
};

} // namespace velora
