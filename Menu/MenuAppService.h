#pragma once

#include "ApplicationService/ApplicationService.h"
#include "rx/DisposeBag.h"

#include <functional>
#include <memory>

namespace velora {

class Fotrel;
class MenuController;
class Preferences;
class Provider;
class QueuePlayerProtocol;
class RepositoryProtocol;
class RouterProtocol;
class TrackerServiceProtocol;
namespace kit {
class ViewController;
}

// Keeps the tray item and its panel while `menuEnabled` is true, and plays the icon's animation
// for a second after each picture the player sets. Every launch switches the item on again.
// Tells the application object whether a tray host shows the item: never while it is off.
class MenuAppService final : public ApplicationService {
public:
    // What one showing of the item is made of.
    struct Menu {
        std::shared_ptr<kit::ViewController> content;
        std::shared_ptr<MenuController> controller;
    };
    using MenuFactory = std::function<Menu()>;

    MenuAppService(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                   std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel> fotrel,
                   std::shared_ptr<Provider> provider, std::shared_ptr<RepositoryProtocol> repository,
                   std::shared_ptr<RouterProtocol> router);
    // Builds each showing with `factory` (tests build it without a tray or a player).
    MenuAppService(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                   MenuFactory factory);
    ~MenuAppService() override;

    Callbacks callbacks() const override { return Callback::didFinishLaunching; }
    void applicationDidFinishLaunching() override;

    const std::shared_ptr<MenuController>& menuController() const { return menuController_; }
    const std::shared_ptr<kit::ViewController>& menuViewController() const { return menuViewController_; }

private:
    void setMenu(bool visible);
    void desktopChanged();

    std::shared_ptr<QueuePlayerProtocol> player_;
    std::shared_ptr<Preferences> preferences_;
    MenuFactory factory_;
    std::shared_ptr<MenuController> menuController_;
    std::shared_ptr<kit::ViewController> menuViewController_;
    // Follows the shown item; the one switched off or replaced says nothing more.
    rx::DisposeBag trayShownBag_;
    rx::DisposeBag bag_;
};

} // namespace velora
