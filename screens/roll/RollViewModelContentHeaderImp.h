#pragma once

#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelContentHeader.h"

namespace velora {

class RollViewModelContentHeaderImp final : public RollViewModelContentHeader {
public:
    explicit RollViewModelContentHeaderImp(ComponentModel component)
        : componentModel_(rx::Observable<ComponentModel>::just(std::move(component)))
    {
    }
    rx::Observable<ComponentModel> componentModel() const override { return componentModel_; }

private:
    rx::Observable<ComponentModel> componentModel_;
};

using RollViewModelTopContentHeaderImp = RollViewModelContentHeaderImp;
using RollViewModelMainContentHeaderImp = RollViewModelContentHeaderImp;

// A title component of the Roll screen: the translation of `key`, white, without a picture.
ComponentModel rollTitleComponent(const QString& key, const RollServices& services);

} // namespace velora
