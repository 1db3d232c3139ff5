/*
 * Assembles a main window controller from a real router and preferences and from fake services,
 * and lets a test steer and observe it. Input goes in through the widgets, the router or the two
 * subjects, while the routes and requests vectors show what came of it and what was asked for. The
 * window is built but not shown, so a test calls showWindow() itself. The defaults file lies in a
 * temporary directory, which keeps one fixture's settings apart from another's.
 */
#pragma once

#include "support/FakeContainer.h"
#include "Preferences/UserDefaults.h"
#include "Rate/UI/MockRater.h"
#include "UI/Appearance.h"
#include "UI/SegmentedControl.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/SearchField.h"
#include "kit/Window.h"
#include "navigation/ControllerFactory.h"
#include "navigation/MainWindowController.h"
#include "navigation/Router.h"
#include "navigation/StrategyFactory.h"
#include "rx/Rx.h"
#include "support/FakeReachability.h"
#include "support/FakeTrackerService.h"

#include <QLineEdit>
#include <QTemporaryDir>

namespace velora::test {

// The main window over a real router and preferences of its own; every route the router
// publishes and every request it receives are recorded.
struct MainWindowFixture {
    // `services` is the container the screens that take one are built with; `secrets` holds the
    // token of the window's preferences.
    explicit MainWindowFixture(bool firstLaunch = false, FakeContainer& services = sharedFakeContainer(),
                               std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>())
        : preferences(UserDefaults::create(std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("defaults.json"))),
                                           std::move(secrets)))
        , router(std::make_shared<Router>(std::make_shared<ControllerFactory>(preferences, &services),
                                          std::make_shared<StrategyFactory>()))
    {
        // The flag is stored and both recordings are subscribed before the controller exists, so
        // it starts with the right flag and what it asks of the router while being built is
        // recorded too.
        preferences->setIsFirstLaunch(firstLaunch);
        router->lastRoute().subscribe([this](const Route& route) { routes.push_back(route); }).disposed(bag);
        router->requests().subscribe([this](const Route& route) { requests.push_back(route); }).disposed(bag);
        controller = std::make_shared<MainWindowController>(MainWindowController::Services{
            router, preferences, tracker, activity.asObservable(), std::make_shared<MockRater>(),
            authorized.asObservable(), reachability, services.appearance()});
    }

    kit::Window& window() { return *controller->window(); }
    // The result is dereferenced unchecked, here and in editor(): the window must already hold a
    // child of this name and type.
    kit::SearchField& field() { return *window().findChild<kit::SearchField*>("searchField"); }
    QLineEdit& editor() { return *field().findChild<QLineEdit*>(); }
    SegmentedControl<Route>& tabs() { return *controller->segmentedControl(); }
    std::vector<Route> searches() const
    {
        std::vector<Route> result;
        for (const auto& route : requests)
            if (route.is(Route::Kind::search))
                result.push_back(route);
        return result;
    }

    // Comes first because the preferences are built from its path and the router from the
    // preferences; members are initialised in the order declared here.
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> preferences;
    std::shared_ptr<Router> router;
    std::shared_ptr<FakeTrackerService> tracker = std::make_shared<FakeTrackerService>();
    rx::PublishSubject<bool> activity;
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    rx::PublishSubject<bool> authorized;
    std::vector<Route> routes;
    std::vector<Route> requests;
    rx::DisposeBag bag;
    std::shared_ptr<MainWindowController> controller;
};

} // namespace velora::test
