#pragma once

#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModel.h"

namespace velora {

class RollViewModelImpl final : public RollViewModel {
public:
    // With the program's services.
    RollViewModelImpl();
    explicit RollViewModelImpl(const RollServices& services);

    std::shared_ptr<RollViewModelHeader> header() const override { return header_; }
    std::shared_ptr<RollViewModelSettings> settings() const override { return settings_; }
    rx::Driver<RollSections> sections() const override { return sections_; }
    rx::Observable<bool> isEmpty() const override { return isEmpty_; }
    rx::Observable<bool> scrollEnabled() const override { return scrollEnabled_; }
    rx::Observable<bool> isPlaceholderHidden() const override;
    rx::Observable<bool> isRollLastRoute() const override { return isRollLastRoute_; }

private:
    std::shared_ptr<RollViewModelSettings> settings_;
    std::shared_ptr<RollViewModelHeader> header_;
    rx::Driver<RollSections> sections_;
    rx::Observable<bool> isEmpty_;
    rx::Observable<bool> scrollEnabled_;
    rx::Observable<bool> isRollLastRoute_;
    std::shared_ptr<Reachability> reachability_;
};

} // namespace velora
