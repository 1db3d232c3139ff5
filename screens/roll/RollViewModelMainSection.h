#pragma once

#include "rx/qt/ControlProperty.h"
#include "screens/roll/RollViewModelContentHeader.h"
#include "screens/roll/RollViewModelItem.h"

#include <QString>
#include <memory>
#include <vector>

namespace velora {

// The pictures waiting in the Roll, and whether it plays in order (true) or shuffled.
class RollViewModelMainSection {
public:
    virtual ~RollViewModelMainSection() = default;
    virtual QString id() const = 0;
    virtual const std::vector<std::shared_ptr<RollViewModelItem>>& items() const = 0;
    virtual std::shared_ptr<RollViewModelMainContentHeader> header() const = 0;
    virtual rx::ControlProperty<bool> playerModeOn() const = 0;
};

} // namespace velora
