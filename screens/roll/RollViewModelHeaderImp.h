#pragma once

#include "screens/roll/RollServices.h"
#include "screens/roll/RollViewModelHeader.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"

namespace velora {

class RollViewModelHeaderImp final : public RollViewModelHeader {
public:
    RollViewModelHeaderImp(ComponentModel component, const RollServices& services);

    rx::Observable<ComponentModel> componentModel() const override { return componentModel_; }
    const RollRelay<bool>& compressSettings() const override { return compressSettings_; }
    const RollRelay<bool>& settingsViewCompressed() const override { return settingsViewCompressed_; }
    const RollRelay<Placement>& settingsButtonResizedPlacement() const override { return resized_; }
    const RollRelay<Placement>& settingsButtonCompressedPlacement() const override { return compressed_; }
    rx::AnyObserver<rx::Unit> nextSetOfItems() const override { return next_.asObserver(); }
    rx::AnyObserver<rx::Unit> togglePlayPause() const override { return toggle_.asObserver(); }
    rx::Observable<bool> isQueuePlaying() const override { return isQueuePlaying_; }
    rx::AnyObserver<bool> isShown() const override { return shown_.asObserver(); }
    rx::Observable<QString> remainigTime() const override { return remainigTime_; }
    rx::Observable<QString> totalTime() const override { return totalTime_; }

private:
    rx::PublishSubject<rx::Unit> next_;
    rx::PublishSubject<rx::Unit> toggle_;
    RollRelay<bool> compressSettings_;
    RollRelay<bool> settingsViewCompressed_;
    RollRelay<Placement> resized_;
    RollRelay<Placement> compressed_;
    rx::BehaviorSubject<bool> shown_{false};
    rx::Observable<ComponentModel> componentModel_;
    rx::Observable<bool> isQueuePlaying_;
    rx::Observable<QString> remainigTime_;
    rx::Observable<QString> totalTime_;
    rx::DisposeBag bag_;
};

} // namespace velora
