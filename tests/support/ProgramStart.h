#pragma once

#include "Application/VeloraApplication.h"
#include "Program/Program.h"
#include "Service/Service.h"
#include "Service/ServiceInjectable.h"
#include "Shell/MainWindowService.h"
#include "Tolvek/DockTile.h"
#include "rx/Schedulers.h"

#include <QObject>

namespace velora::test {

// The program's start over a container it was given: the container registered, the scene built
// over it, and the main window service launched as the program launches it. The caller keeps
// the container, scene, application and dock tile alive for the service's life.
inline std::shared_ptr<MainWindowService> startProgram(const std::shared_ptr<Service>& container, QObject& scene,
                                                       VeloraApplication& application, DockTile& dockTile,
                                                       bool loginItem = false)
{
    ServiceInjectable::registerContainer(container.get());
    registerInterfaces(&scene, container);

    MainWindowService::Environment shell;
    shell.preferences = container->preferences();
    shell.router = [service = container.get()] { return service->router(); };
    shell.application = &application;
    shell.dockTile = &dockTile;
    shell.applyDockIcon = [](bool) {};
    shell.mainScheduler = rx::Schedulers::main();
    shell.bundleIdentifier = QStringLiteral("com.oxlune.Velora");
    shell.loginItemArgument = loginItem;
    shell.postTerminateLoginItem = [](const std::optional<QString>&) {};
    auto service = MainWindowService::create(std::move(shell));
    service->applicationDidFinishLaunching();
    return service;
}

} // namespace velora::test
