/*
 * Drives the enabled state of four menu items from the negated isFirstLaunch preference, so they
 * become usable as soon as it turns false, without a restart.
 */
#include "MainMenuController.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"

#include "kit/MenuItem.h"
#include "rx/Rx.h"
#include "rx/qt/Binder.h"

namespace velora {

MainMenuController::MainMenuController(std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent), preferences_(std::move(preferences))
{
}

MainMenuController::~MainMenuController() = default;

void MainMenuController::awakeFromNib()
{
    // The four subscriptions below share one upstream subscription; share(1) replays the latest
    // value to those that join after the first.
    const auto isFirstLaunch = preferences_->reactive()->isFirstLaunch().asObservable().share(1);
    const auto isEnabled = isFirstLaunch.map([](bool first) { return !first; });
    for (const QPointer<kit::MenuItem>& item : {showProfileMenuItem, showTutorialMenuItem, showFeedbackMenuItem, rateUsMenuItem})
        isEnabled.subscribe(rx::Binder<bool>(item.data(), [](kit::MenuItem& menuItem, bool enabled) { menuItem.setEnabled(enabled); }))
            .disposed(disposeBag_);
    // The binding above changes only the enabled state, so it does not bring this item back.
    rateUsMenuItem->setHidden(true);
}

} // namespace velora
