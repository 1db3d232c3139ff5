#pragma once

#include "Compendo/ComponentModel.h"
#include "rx/Observable.h"

namespace velora {

// The title of a content section; yields its component once and completes.
class RollViewModelContentHeader {
public:
    virtual ~RollViewModelContentHeader() = default;
    virtual rx::Observable<ComponentModel> componentModel() const = 0;
};

// The two sections' titles ask the same of their models.
using RollViewModelTopContentHeader = RollViewModelContentHeader;
using RollViewModelMainContentHeader = RollViewModelContentHeader;

} // namespace velora
