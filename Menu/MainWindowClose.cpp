/*
 * Decides what closing the main window does, from the tray's state and the stored answer.
 */
#include "MainWindowClose.h"

#include "Preferences/Preferences.h"

namespace velora {

MainWindowClose mainWindowClose(const Preferences& preferences, bool trayShown)
{
    if (!trayShown)
        return MainWindowClose::End;
    const std::optional<bool> closeMenuApp = preferences.closeMenuApp();
    if (!closeMenuApp)
        return preferences.shouldAskToKeepMenuApp() ? MainWindowClose::Ask : MainWindowClose::Hide;
    return *closeMenuApp ? MainWindowClose::End : MainWindowClose::Hide;
}

bool closeIsToldFirst(const Preferences& preferences, bool trayShown)
{
    // Having no stored answer also differs from true, so an unanswered question is told first too.
    return !trayShown && preferences.closeMenuApp() != std::optional<bool>(true);
}

} // namespace velora
