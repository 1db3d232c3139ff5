#include "Program/Program.h"

#include "Application/VeloraApplication.h"
#include "Menu/MainMenu.h"
#include "Menu/MainMenuController.h"
#include "Preferences/Preferences.h"
#include "Preferences/PreferencesWindowController.h"
#include "Preferences/UserDefaults.h"
#include "Providers/ProvidersController.h"
#include "Service/Service.h"
#include "Shell/AppDelegate.h"
#include "Shell/DisplayPlatform.h"
#include "Shell/SingleInstance.h"
#include "account/AboutWindowController.h"
#include "account/AssistiveTechnology.h"
#include "kit/AllWorkspaces.h"
#include "kit/Application.h"
#include "kit/Menu.h"
#include "kit/Window.h"
#include "kit/Nib.h"
#include "data/Network/NetworkActivityManager.h"
#include "Networking/Provider.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "rx/qt/MainScheduler.h"
#include "foundation/Console.h"
#include "foundation/Error.h"
#include "foundation/KeychainSecretStore.h"
#include "foundation/Milestone.h"
#include "foundation/Paths.h"

#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/socket.h>
#include <unistd.h>

// Exported by Qt Core: the routines the application object's destructor runs.
void qt_call_post_routines();

namespace velora {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminateSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

// SIGTERM and SIGINT end the program the way Quit does at the end: through the terminate path,
// so that the workers are stopped.
void routeTerminateSignals(QObject* parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte = 0;
        [[maybe_unused]] const auto read = ::read(signalPipe[0], &byte, 1);
        milestone("terminate");
        kit::Application::shared().terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

// Qt's X11 platform ends the process with status 1 from inside its event processing once its
// connection to the display breaks, as it does when a session ends, saying so first in a warning.
// While the program runs, that warning ends it as a terminate signal does, with its own status.
std::function<void()> endAsTheDisplayGoes;
QtMessageHandler qtMessageHandler = nullptr;

void onQtMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (qtMessageHandler)
        qtMessageHandler(type, context, message);
    const bool mainThread = QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
    if (type == QtWarningMsg && message.startsWith(QLatin1String("The X11 connection broke")) && mainThread &&
        endAsTheDisplayGoes)
        endAsTheDisplayGoes();
}

// Keeps a container for the life of its parent.
class ContainerHold final : public QObject {
public:
    ContainerHold(std::shared_ptr<DIProtocol> container, QObject* parent)
        : QObject(parent), container(std::move(container))
    {
    }

    const std::shared_ptr<DIProtocol> container;
};

} // namespace

void registerInterfaces(QObject* owner)
{
    // Built first: it registers itself, and the screens reach it from there. It is never destroyed.
    registerInterfaces(owner, std::shared_ptr<DIProtocol>(&Service::shared(), [](DIProtocol*) {}));
}

void registerInterfaces(QObject* owner, std::shared_ptr<DIProtocol> container)
{
    container->router();
    milestone("container");
    // The grid components of the catalogue screens.
    startRivulo();
    startCompendo();
    PreferencesWindowController::registerNib();
    AboutWindowController::registerNib();

    // Made in code, so never woken: their windows stay open while the main window is hidden.
    auto* providers = new ProvidersController(container->preferences(), owner);
    auto* menuController = new MainMenuController(container->preferences(), owner);
    QPointer<kit::Menu> menu = makeMainMenu(*menuController, *providers, &VeloraApplication::instance(), owner);

    // The registry is the process's; what the scene reads lives as long as the owner does, and
    // without the owner there is no such scene.
    QPointer<ContainerHold> hold = new ContainerHold(std::move(container), owner);
    const auto scene = [menu, hold]() -> std::shared_ptr<QObject> {
        if (!menu || !hold)
            return nullptr;
        DIProtocol& container = *hold->container;
        auto controller = std::make_shared<MainWindowController>(MainWindowController::Services{
            container.router(), container.preferences(), container.tracker(),
            container.activityManager()->networkActivityIndicatorVisible(), container.rater(),
            container.api()->authorized(), container.reachability(), container.appearance()});
        installMainMenu(*controller->window(), *menu);
        return controller;
    };
    kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"), scene);
}

int runProgram(int& argc, char** argv)
{
    milestone("main");
    qtMessageHandler = qInstallMessageHandler(onQtMessage);
    preferX11Platform();
    // The web engine gives screen readers nothing of a page unless told so before it starts; the
    // user's own value stands.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY") && assistiveTechnologyOn())
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    // Qt's X11 platform takes the launcher's id out of the environment as it starts.
    const QString launcherStartupId = QString::fromLocal8Bit(qgetenv("DESKTOP_STARTUP_ID"));
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora"));
    QApplication::setDesktopFileName(QStringLiteral("com.oxlune.Velora"));
    rx::installMainSchedulers();
    resources::load();

    const auto runtime = paths::runtimeDir();
    std::unique_ptr<SingleInstance> instance;
    try {
        // Started from a terminal, with no launcher's id, the launch is timed by the X server.
        const auto startupId = [&launcherStartupId]() -> QString {
            if (!launcherStartupId.isEmpty())
                return launcherStartupId;
            const auto now = kit::serverTime();
            return now ? QStringLiteral("velora%1_TIME%2").arg(QCoreApplication::applicationPid()).arg(*now) : QString();
        };
        instance = SingleInstance::claim([](const QString& id) { kit::Application::shared().reopen(id); },
                                         runtime ? *runtime + QStringLiteral("/Velora") : QString(), startupId);
    } catch (const Error& error) {
        console(error.message());
        return 1;
    }
    if (!instance)
        return 0;

    routeTerminateSignals(&application);
    // The scene's objects go before the application object, with their windows.
    QObject scene;
    registerInterfaces(&scene);
    VeloraApplication::instance();
    AppDelegate delegate;
    kit::Application::shared().setDelegate(&delegate);
    const auto finish = [](int code) {
        kit::Application::shared().setDelegate(nullptr);
        // A sign-in or sign-out made just before quitting still reaches the keyring, if it answers.
        KeychainSecretStore::standard()->finish(UserDefaults::secretStoreLimit);
        return code;
    };
    endAsTheDisplayGoes = [&finish] {
        endAsTheDisplayGoes = nullptr;
        console(QStringLiteral("The display went away: Velora ends with the session"));
        kit::Application::shared().terminate();
        const int code = finish(0);
        // What the application object's end runs: the store closes for writing, among others.
        qt_call_post_routines();
        milestone("end");
        // Not exit(): the static objects' destructors would run while other threads still use
        // them. Nothing of the user's waits in them.
        std::fflush(nullptr);
        std::_Exit(code);
    };
    const int code = kit::Application::shared().run();
    endAsTheDisplayGoes = nullptr;
    return finish(code);
}

} // namespace velora
