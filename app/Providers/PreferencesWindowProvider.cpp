/*
 * Builds the preferences window's controller when the base class's showWindow finds none held,
 * handing each one the same shared preferences.
 */
#include "PreferencesWindowProvider.h"

#include "Preferences/PreferencesWindowController.h"

namespace velora {

PreferencesWindowProvider::PreferencesWindowProvider(std::shared_ptr<Preferences> preferences)
    : preferences_(std::move(preferences))
{
}

std::unique_ptr<kit::WindowController> PreferencesWindowProvider::makeWindowController()
{
    return std::make_unique<PreferencesWindowController>(preferences_);
}

} // namespace velora
