#include "Application/VeloraApplication.h"
#include "Preferences/Preferences.h"
#include "Service/Service.h"
#include "Shell/AppDelegate.h"
#include "Shell/SingleInstance.h"
#include "kit/Application.h"
#include "kit/Nib.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "rx/qt/MainScheduler.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

using namespace velora;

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
        kit::Application::shared().terminate();
    });
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

void registerInterfaces()
{
    kit::NibRegistry::shared().registerScene(QStringLiteral("Main"), QStringLiteral("Main"), [] {
        DIProtocol& container = Service::shared();
        return std::make_shared<MainWindowController>(container.preferences(), container.tracker());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velora"));
    QApplication::setDesktopFileName(QStringLiteral("com.oxlune.Velora"));
    rx::installMainSchedulers();
    resources::load();

    QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    const auto instance = SingleInstance::claim([] { kit::Application::shared().reopen(); },
                                                runtime + QStringLiteral("/Velora"));
    if (!instance)
        return 0;

    routeTerminateSignals(&application);
    registerInterfaces();
    VeloraApplication::instance();
    AppDelegate delegate;
    kit::Application::shared().setDelegate(&delegate);
    const int code = kit::Application::shared().run();
    kit::Application::shared().setDelegate(nullptr);
    return code;
}
