#include "MainWindowService.h"

#include "Application/VeloraApplication.h"
#include "LoginItem/LoginItem.h"
#include "Menu/MainWindowClose.h"
#include "Preferences/Preferences.h"
#include "Service/Service.h"
#include "Tolvek/DockTile.h"
#include "foundation/Console.h"
#include "foundation/DesktopNotificationCenter.h"
#include "foundation/SessionBus.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/Nib.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "navigation/MainWindowController.h"
#include "navigation/RouterProtocol.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <algorithm>
#include <chrono>

namespace velora {

namespace {

constexpr auto hideDelay = std::chrono::milliseconds(200);
// Long enough for a panel that restarts to take the item back.
constexpr auto trayGrace = std::chrono::seconds(5);
// At login the panel starts alongside the autostart entries, and on a slow session (a cold disk,
// a desktop that loads many plugins) comes well after 5 s: a minute covers such a start with
// room to spare, while the launch stays what it was asked to be, hidden. Nothing is lost by the
// wait: the program plays meanwhile, a second launch shows the window at once, and a desktop
// without any tray still shows it within a minute of login.
constexpr auto loginTrayWait = std::chrono::seconds(60);

// The login-item helper's way to hear that the program took over: a session-bus signal.
void postTerminateLoginItem(const std::optional<QString>& bundleIdentifier)
{
    QDBusConnection bus = sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/oxlune/Velora"), QStringLiteral("com.oxlune.Velora"),
                                                     QStringLiteral("TerminateLoginItem"));
    signal << bundleIdentifier.value_or(QString());
    bus.send(signal);
}

} // namespace

std::shared_ptr<MainWindowService> MainWindowService::instance()
{
    // Never released: its window must not outlive the application object at exit.
    static const auto* const service = new std::shared_ptr<MainWindowService>([] {
        DIProtocol& container = Service::shared();
        const QString identifier = QGuiApplication::desktopFileName();
        Environment environment;
        environment.preferences = container.preferences();
        environment.router = [] { return Service::shared().router(); };
        environment.application = &VeloraApplication::instance();
        environment.dockTile = &DockTile::application();
        environment.mainScheduler = rx::Schedulers::main();
        environment.bundleIdentifier = identifier.isEmpty() ? std::nullopt : std::optional<QString>(identifier);
        environment.loginItemArgument = QCoreApplication::arguments().contains(LoginItem::loginItemArgument);
        environment.postTerminateLoginItem = &postTerminateLoginItem;
        environment.activate = [] { kit::Application::shared().activate(); };
        environment.terminate = [] { kit::Application::shared().terminate(); };
        auto made = create(std::move(environment));
        DesktopNotificationCenter::defaultCenter().setDelegate(made.get());
        return made;
    }());
    return *service;
}

std::shared_ptr<MainWindowService> MainWindowService::create(Environment environment)
{
    std::shared_ptr<MainWindowService> service(new MainWindowService(std::move(environment)));
    service->bind();
    return service;
}

MainWindowService::MainWindowService(Environment environment)
    : environment_(std::move(environment)), dockIconController_(environment_.applyDockIcon)
{
}

MainWindowService::~MainWindowService() = default;

void MainWindowService::bind()
{
    std::weak_ptr<MainWindowService> weak = weak_from_this();
    environment_.application->terminationSubject.asObservable()
        .subscribe([weak](VeloraApplication::Sender) {
            if (auto self = weak.lock())
                self->quit();
        })
        .disposed(disposeBag_);
    environment_.application->launchingSubject.asObservable()
        .subscribe([weak](VeloraApplication::Sender) {
            if (auto self = weak.lock())
                self->setActive(true);
        })
        .disposed(disposeBag_);
    environment_.application->trayShown.asObservable()
        .distinctUntilChanged()
        .subscribe([weak](bool) {
            if (auto self = weak.lock())
                self->followTray();
        })
        .disposed(disposeBag_);
    activateSubject.asObservable()
        .withLatestFrom(isVisibleSubject.asObservable())
        .filter([](bool visible) { return !visible; })
        .subscribe([weak](bool) {
            if (auto self = weak.lock())
                self->setActive(true);
        })
        .disposed(disposeBag_);
}

void MainWindowService::applicationDidFinishLaunching()
{
    const bool launched = launchedByLoginItem();
    if (launched)
        loginWaitEnds_ = environment_.mainScheduler->now() + loginTrayWait;
    setActive(!launched);
    if (launched && environment_.postTerminateLoginItem)
        environment_.postTerminateLoginItem(environment_.bundleIdentifier);
}

bool MainWindowService::applicationShouldTerminateAfterLastWindowClosed()
{
    setActive(false);
    return false;
}

bool MainWindowService::applicationShouldHandleReopen(bool)
{
    setActive(true);
    return false;
}

bool MainWindowService::userNotificationCenterShouldPresent(UserNotificationCenter&, const UserNotification&)
{
    return true;
}

void MainWindowService::userNotificationCenterDidActivate(UserNotificationCenter& center,
                                                          const UserNotification& notification)
{
    activateSubject.onNext({});
    center.removeDeliveredNotification(notification);
}

bool MainWindowService::launchedByLoginItem() const
{
    if (!environment_.bundleIdentifier) {
        console(QStringLiteral("[MainWindowService] bundleId is nil"));
        return false;
    }
    return environment_.loginItemArgument;
}

void MainWindowService::quit()
{
    const MainWindowClose close = mainWindowClose(*environment_.preferences, environment_.application->trayShown.value());
    if (close == MainWindowClose::Ask) {
        // The question is shown in the main window: without it up (a login launch never made
        // it) the request would be lost. A hidden window comes back, a shown one to the front.
        activateSubject.onNext({});
        if (windowController_ && windowController_->isWindowLoaded())
            windowController_->window()->makeKeyAndOrderFront();
        if (environment_.activate)
            environment_.activate();
        environment_.router()->moveNext().onNext(Route::askToKeepMenuApp());
        return;
    }
    if (windowController_)
        windowController_->close();
    else if (close == MainWindowClose::End && environment_.terminate)
        // A login launch never made the window whose close would end the program.
        environment_.terminate();
}

void MainWindowService::setActive(bool active)
{
    std::weak_ptr<MainWindowService> weak = weak_from_this();
    pendingClose_ = rx::DisposeBag();
    hidden_ = !active;
    // Once shown, the program is no longer a login launch waiting for its panel.
    if (active)
        loginWaitEnds_.reset();
    followTray();
    if (active) {
        windowObservers_ = rx::DisposeBag();
        const NotificationCenter& center = NotificationCenter::defaultCenter();
        center.notifications(kit::notification::windowWillClose)
            .subscribe([weak](const Notification& notification) {
                if (auto self = weak.lock())
                    self->windowWillClose(notification);
            })
            .disposed(windowObservers_);
        center.notifications(kit::notification::windowDidBecomeKey)
            .subscribe([weak](const Notification& notification) {
                if (auto self = weak.lock())
                    self->windowDidBecomeKey(notification);
            })
            .disposed(windowObservers_);
        if (!windowController_) {
            windowController_ = std::dynamic_pointer_cast<MainWindowController>(
                kit::NibRegistry::shared().instantiateController(QStringLiteral("Main"), QStringLiteral("Main")));
            // Placed once; afterwards it comes back where the user left it.
            if (kit::Window* window = windowController_ ? windowController_->window() : nullptr)
                window->center();
        }
        if (windowController_)
            windowController_->showWindow();
        dockIconController_.setVisible(true);
        if (environment_.activate)
            environment_.activate();
        isVisibleSubject.onNext(true);
        return;
    }
    windowObservers_ = rx::DisposeBag();
    // The controller's close ends the program where no host shows the item. A panel that quits
    // within the delay (a restart) does not make a close to keep running an end: the window,
    // hidden already, waits for the grace as it would a moment later.
    const bool trayAtClose = environment_.application->trayShown.value();
    environment_.mainScheduler->scheduleAfter(hideDelay, [weak, trayAtClose] {
        auto self = weak.lock();
        if (!self)
            return;
        if (self->windowController_ && (!trayAtClose || self->environment_.application->trayShown.value()))
            self->windowController_->close();
        self->dockIconController_.setVisible(false);
    }).disposed(pendingClose_);
    isVisibleSubject.onNext(false);
}

void MainWindowService::followTray()
{
    pendingReturn_ = rx::DisposeBag();
    if (!hidden_ || environment_.application->trayShown.value())
        return;
    rx::Duration wait = trayGrace;
    if (loginWaitEnds_)
        wait = std::max(wait, *loginWaitEnds_ - environment_.mainScheduler->now());
    std::weak_ptr<MainWindowService> weak = weak_from_this();
    environment_.mainScheduler->scheduleAfter(wait, [weak] {
        if (auto self = weak.lock())
            self->setActive(true);
    }).disposed(pendingReturn_);
}

void MainWindowService::windowWillClose(const Notification& notification)
{
    const void* mainWindow = nullptr;
    if (windowController_ && windowController_->isWindowLoaded())
        mainWindow = static_cast<QObject*>(windowController_->window());
    if (notification.sender == mainWindow)
        setActive(false);
}

void MainWindowService::windowDidBecomeKey(const Notification&)
{
    environment_.dockTile->clearLabel();
}

} // namespace velora
