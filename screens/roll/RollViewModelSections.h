#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/Observable.h"
#include "rx/qt/ControlProperty.h"
#include "screens/roll/RollViewModelItem.h"

#include <QString>
#include <memory>
#include <vector>

namespace velora {

// The title of a content section; yields its component once and completes.
class RollViewModelContentHeader {
public:
    virtual ~RollViewModelContentHeader() = default;
    virtual rx::Observable<ComponentModel> componentModel() const = 0;
};

// The pictures now on the desktops, one item per screen.
class RollViewModelTopSection {
public:
    virtual ~RollViewModelTopSection() = default;
    virtual QString id() const = 0;
    virtual const std::vector<std::shared_ptr<RollViewModelItem>>& items() const = 0;
    virtual std::shared_ptr<RollViewModelContentHeader> header() const = 0;
};

// The pictures waiting in the Roll, and whether it plays in order (true) or shuffled.
class RollViewModelMainSection {
public:
    virtual ~RollViewModelMainSection() = default;
    virtual QString id() const = 0;
    virtual const std::vector<std::shared_ptr<RollViewModelItem>>& items() const = 0;
    virtual std::shared_ptr<RollViewModelContentHeader> header() const = 0;
    virtual rx::ControlProperty<bool> playerModeOn() const = 0;
};

} // namespace velora
