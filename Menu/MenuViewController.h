/*
 * Declares the controller that joins the panel's view, its view model, the picture strip and the
 * interval menu. The constructor wires these together; the widgets come later, in loadView and
 * viewDidLoad, and the buttons then call the public slots by name.
 */
#pragma once

#include "foundation/Date.h"
#include "kit/ViewController.h"
#include "rx/DisposeBag.h"

#include <functional>
#include <memory>

namespace velora {

class Fotrel;
class MenuSlotsViewContoller;
class MenuViewModel;
class Preferences;
class Provider;
class QueuePlayerProtocol;
class RepositoryProtocol;
class RotateIntervalMenu;
class RouterProtocol;
class TrackerServiceProtocol;

// The tray panel's content: the pictures on the desktops (or a placeholder), next, play/pause,
// the interval menu with the countdown, "Add Pictures" and "Open Velora".
class MenuViewController final : public kit::ViewController {
    Q_OBJECT
public:
    // The countdown reads its time from now, so a caller can supply another clock.
    MenuViewController(std::shared_ptr<QueuePlayerProtocol> player, std::shared_ptr<Preferences> preferences,
                       std::shared_ptr<TrackerServiceProtocol> tracker, std::shared_ptr<Fotrel> fotrel,
                       std::shared_ptr<Provider> provider, std::shared_ptr<RepositoryProtocol> repository,
                       std::shared_ptr<RouterProtocol> router, std::function<Date()> now = &Date::now);
    // Defined in the source file, where RotateIntervalMenu is a complete type, as the unique_ptr
    // needs in order to delete it.
    ~MenuViewController() override;

    RotateIntervalMenu& intervalMenu() const { return *intervalMenu_; }
    const std::shared_ptr<MenuViewModel>& viewModel() const { return viewModel_; }

public slots:
    // The rows' actions.
    void nextWallpaper();
    void toggleRoll();
    void changeInterval();
    void openExplore();
    void openVelora();

protected:
    void loadView() override;
    void viewDidLoad() override;
    void viewDidAppear() override;
    void viewDidDisappear() override;

private:
    // Has to stay above slotsViewController_: members are initialised in the order they are
    // declared, and the constructor reads this one to build the strip.
    std::shared_ptr<MenuViewModel> viewModel_;
    std::shared_ptr<MenuSlotsViewContoller> slotsViewController_;
    std::unique_ptr<RotateIntervalMenu> intervalMenu_;
    rx::DisposeBag bag_;
};

} // namespace velora
