#pragma once

#include "RxPreferences.h"

#include <memory>
#include <mutex>
#include <optional>

namespace velora {

class UserDefaults;

// The reactive view owned by a UserDefaults; it holds its owner weakly, so a stream or sink
// that outlives the owner goes quiet instead of keeping it alive.
class ReactivePreferences final : public RxPreferences {
public:
    explicit ReactivePreferences(std::weak_ptr<UserDefaults> defaults);

    rx::ControlProperty<std::optional<QString>> token() const override;
    rx::ControlProperty<std::optional<QString>> version() const override;
    rx::ControlProperty<bool> menuEnabled() const override;
    rx::ControlProperty<bool> shouldAskToKeepMenuApp() const override;
    rx::ControlProperty<std::optional<bool>> closeMenuApp() const override;
    rx::ControlProperty<bool> supportAllDesktops() const override;
    rx::ControlProperty<bool> notificationEnabled() const override;
    rx::ControlProperty<bool> isFirstLaunch() const override;

private:
    template<class T>
    using Slot = std::optional<rx::ControlProperty<T>>;

    template<class T, class Build>
    rx::ControlProperty<T> cached(Slot<T>& slot, Build build) const;

    const std::weak_ptr<UserDefaults> defaults_;
    mutable std::mutex mutex_;
    mutable Slot<std::optional<QString>> token_;
    mutable Slot<std::optional<QString>> version_;
    mutable Slot<bool> menuEnabled_;
    mutable Slot<bool> shouldAskToKeepMenuApp_;
    mutable Slot<std::optional<bool>> closeMenuApp_;
    mutable Slot<bool> supportAllDesktops_;
    mutable Slot<bool> notificationEnabled_;
    mutable Slot<bool> isFirstLaunch_;
};

} // namespace velora
