#pragma once

#include "ApplicationService/ApplicationService.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class Fotrel;
class Preferences;
class Provider;
class QueuePlayerProtocol;
class RepositoryProtocol;
class RouterProtocol;
class TrackerServiceProtocol;
namespace kit {
class StatusItem;
}

// Stand-in: the tray item follows `menuEnabled` and a click on it brings the main window up;
// there is no menu-bar panel yet (the menu-bar panel issue brings it and the ask-to-keep dialog).
class MenuAppService final : public ApplicationService {
public:
    MenuAppService(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                   std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel> fotrel,
                   std::shared_ptr<Provider> provider, std::shared_ptr<RepositoryProtocol> repository,
                   std::shared_ptr<RouterProtocol> router);
    ~MenuAppService() override;

    Callbacks callbacks() const override { return Callback::didFinishLaunching; }
    void applicationDidFinishLaunching() override;

    kit::StatusItem& statusItem() const { return *statusItem_; }

private:
    std::shared_ptr<Preferences> preferences_;
    std::unique_ptr<kit::StatusItem> statusItem_;
    rx::DisposeBag bag_;
};

} // namespace velora
