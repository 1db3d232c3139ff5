/*
 * Passes three menu actions on to two window providers and an updater, which it owns from
 * construction.
 */
#include "ProvidersController.h"

#include "PreferencesWindowProvider.h"
#include "Mivakit/QDUpdater.h"
#include "account/AboutWindowProvider.h"

namespace velora {

ProvidersController::ProvidersController(std::shared_ptr<Preferences> preferences, QObject* parent)
    : QObject(parent)
    , aboutWindowProvider_(std::make_unique<AboutWindowProvider>())
    , preferencesWindowProvider_(std::make_unique<PreferencesWindowProvider>(std::move(preferences)))
    , updater_(std::make_unique<QDUpdater>())
{
    updater_->setAutomaticallyChecksForUpdates(true);
}

// Defined here because unique_ptr needs the complete types to delete them, and the header only
// forward-declares them.
ProvidersController::~ProvidersController() = default;

void ProvidersController::showAboutWindow(QObject* sender)
{
    aboutWindowProvider_->showWindow(sender);
}

void ProvidersController::showPreferencesWindow(QObject* sender)
{
    // While the provider holds a controller it is reused, and a visible window is not recentred.
    preferencesWindowProvider_->showWindow(sender);
}

void ProvidersController::checkForUpdates(QObject* sender)
{
    updater_->checkForUpdates(sender);
}

} // namespace velora
