/*
 * Builds and drops the tray item as the menuEnabled preference changes, and forwards the item's
 * visibility to the application object. The preference is the single switch: launching only sets
 * it, and the subscription made in the constructor leads to setMenu(). Pictures set by the player
 * take a separate path, which hops to the main thread before it touches the controller.
 */
#include "MenuAppService.h"

#include "Application/VeloraApplication.h"
#include "Compendo/StartCompendo.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Menu/MenuController.h"
#include "Menu/MenuStatusItem.h"
#include "Menu/MenuViewController.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "player/QueuePlayerProtocol.h"
#include "kit/Application.h"
#include "resources/Resources.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "Rivulo/StartRivulo.h"

#include <mutex>

#include <chrono>

namespace velora {

using namespace std::chrono_literals;

MenuAppService::MenuAppService(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                               std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel> fotrel,
                               std::shared_ptr<Provider> provider, std::shared_ptr<RepositoryProtocol> repository,
                               std::shared_ptr<RouterProtocol> router)
    : MenuAppService(player, preferences, [=] {
          resources::load();
          // The panel's picture cell comes from the component framework.
          static std::once_flag cells;
          // The factory runs each time the item is switched on, but the component framework is
          // started once per process.
          std::call_once(cells, [] {
              startRivulo();
              startCompendo();
          });
          auto content = std::make_shared<MenuViewController>(player, preferences, tracker, fotrel, provider,
                                                              repository, router);
          MenuIcon icon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32);
          return Menu{content, MenuController::create(content, std::move(icon), makeTrayStatusItem())};
      })
{
    // The keep dialog is built by the navigation without arguments; it answers to these.
    AskToKeepMenuAppViewModel::setDefaultServices(
        {preferences_, router, [] { kit::Application::shared().terminate(); }});
}

MenuAppService::MenuAppService(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                               MenuFactory factory)
    : player_(std::move(player)), preferences_(std::move(preferences)), factory_(std::move(factory))
{
    // A raw pointer is enough because the subscriptions end with bag_, which the destructor
    // empties.
    auto* self = this;
    // Without distinctUntilChanged a repeated true would build a second item over the one already
    // shown.
    preferences_->reactive()->menuEnabled().asObservable()
        .distinctUntilChanged()
        .subscribe([self](bool visible) { self->setMenu(visible); })
        .disposed(bag_);
    player_->wallpaperSet()
        .subscribe([self](const rx::Unit&) { self->desktopChanged(); })
        .disposed(bag_);
}

MenuAppService::~MenuAppService()
{
    trayShownBag_ = rx::DisposeBag();
    bag_ = rx::DisposeBag();
}

void MenuAppService::applicationDidFinishLaunching()
{
    // If the preference was already true, the repeated value is filtered out and the item stays as
    // it is.
    preferences_->setMenuEnabled(true);
}

void MenuAppService::setMenu(bool visible)
{
    // Dropped first, so that a late report from the old item cannot overwrite the false set below
    // or the state of its successor.
    trayShownBag_ = rx::DisposeBag();
    if (!visible) {
        if (menuController_)
            menuController_->close();
        menuViewController_.reset();
        menuController_.reset();
        // The item's own reports are cut off by now, so its absence has to be told here.
        VeloraApplication::instance().trayShown.accept(false);
        return;
    }
    Menu menu = factory_();
    menuViewController_ = std::move(menu.content);
    menuController_ = std::move(menu.controller);
    menuController_->statusItem()
        .shown()
        .subscribe([](bool shown) { VeloraApplication::instance().trayShown.accept(shown); })
        .disposed(trayShownBag_);
}

void MenuAppService::desktopChanged()
{
    // May arrive on the player's queue; the controller is touched on the main thread only.
    auto schedule = [this](std::function<void(std::shared_ptr<MenuController>)> step, rx::Duration after) {
        // The controller is looked up when the block runs, not when the picture was set; if the
        // item has been switched off by then, the step is skipped.
        rx::Schedulers::main()->schedule([this, step = std::move(step), after] {
            auto controller = menuController_;
            if (!controller)
                return;
            // A delay counts from this block, not from the player's signal: if the main thread
            // gets here 0.2 s late, the one-second step runs about 1.2 s after the signal.
            if (after == rx::Duration::zero())
                step(controller);
            else
                // Holds the controller no longer than its owner: one kept alive by a step due after
                // a quit would go only with the application object, after what its widgets need.
                rx::Schedulers::main()->scheduleAfter(after, [step, weak = std::weak_ptr(controller)] {
                    if (auto controller = weak.lock())
                        step(controller);
                });
        });
    };
    schedule([](std::shared_ptr<MenuController> controller) { controller->setAnimate(true); }, rx::Duration::zero());
    // Scheduled second, so the animation is started before its stop is timed.
    schedule([](std::shared_ptr<MenuController> controller) { controller->setAnimate(false); }, 1s);
}

} // namespace velora
