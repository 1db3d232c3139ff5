#pragma once

#include <QObject>

namespace velora {

namespace kit {
class Menu;
class Window;
}
class MainMenuController;
class ProvidersController;

// The application menu "Velora": Profile, Tutorial, Send Feedback…, Rate Velora, Check for
// Updates…, About Velora, Preferences… and Quit Velora (Ctrl+Q). The first four go along the
// responder route to the main window's controller, the next three to `providers`, Quit sends
// `userTerminate` to `application`. Fills the controller's outlets and wakes it. The menu
// belongs to `parent`.
kit::Menu* makeMainMenu(MainMenuController& controller, ProvidersController& providers, QObject* application,
                        QObject* parent);

// Shows the menu in the window's menu bar. Its key equivalents work while that window is shown.
void installMainMenu(kit::Window& window, kit::Menu& menu);

} // namespace velora
