#pragma once

#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Preferences/Preferences.h"
#include "Program/Program.h"
#include "Providers/ProvidersController.h"
#include "Service/Service.h"
#include "Shell/MainWindowService.h"
#include "kit/Window.h"
#include "kit/WindowController.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "support/TestSupport.h"

#include <QApplication>

namespace velora::test {

// The program's own scene and container, made once in this process as the program makes them.
struct Scene {
    // Set before the container reads them; it keeps its files for the life of the process.
    test::TemporaryXdgDirs dirs;

    Scene()
    {
        // Nothing answers there: the catalogue screens show their offline state.
        qputenv("VELORA_CATALOGUE_URL", "http://127.0.0.1:9/");
        resources::load();
        Service::shared().preferences()->setIsFirstLaunch(false);
        registerInterfaces(&owner);
        providers = owner.findChild<ProvidersController*>();
        // What the menu-bar service hands the dialog at launch.
        AskToKeepMenuAppViewModel::setDefaultServices(
            {Service::shared().preferences(), Service::shared().router(), [this] { ++terminations; }});
    }

    QObject owner;
    ProvidersController* providers = nullptr;
    int terminations = 0;
};

inline Scene& scene()
{
    static auto* const made = new Scene;
    return *made;
}

inline std::shared_ptr<Preferences> preferences()
{
    return Service::shared().preferences();
}

inline kit::Window* mainWindow()
{
    const auto& controller = MainWindowService::instance()->windowController();
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

// The main window on screen, as after a normal launch.
inline kit::Window* showMainWindow()
{
    scene();
    if (!mainWindow())
        MainWindowService::instance()->applicationDidFinishLaunching();
    else if (!mainWindow()->isVisible())
        MainWindowService::instance()->applicationShouldHandleReopen(false);
    return mainWindow();
}

inline kit::Window* visibleWindowNamed(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<kit::Window*>(widget);
    return nullptr;
}

} // namespace velora::test
