#pragma once

#include "screens/roll/RollViewModelContentHeader.h"
#include "screens/roll/RollViewModelItem.h"

#include <QString>
#include <memory>
#include <vector>

namespace velora {

// The pictures now on the desktops, one item per screen.
class RollViewModelTopSection {
public:
    virtual ~RollViewModelTopSection() = default;
    virtual QString id() const = 0;
    virtual const std::vector<std::shared_ptr<RollViewModelItem>>& items() const = 0;
    virtual std::shared_ptr<RollViewModelTopContentHeader> header() const = 0;
};

} // namespace velora
