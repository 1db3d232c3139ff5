/*
 * Passes each application callback on to the services whose callbacks() flags name it. Plain
 * events go through forward() and the two yes-or-no questions through ask(); both walk
 * applicationServices(), which creates the list when it is first needed. The first callback
 * therefore also creates the services themselves.
 */
#include "AppDelegate.h"

#include "Menu/MenuAppService.h"
#include "Shell/MainWindowService.h"
#include "Shell/VeloraAppService.h"
#include "player/DesktopPushService.h"

namespace velora {

// The factory is stored, not run, so services() is looked up at the first callback and not here.
// The container must be registered by then: otherwise the list is built from the empty one and
// kept.
AppDelegate::AppDelegate() : AppDelegate([this] { return makeServices(services()); })
{
}

AppDelegate::AppDelegate(ServiceListFactory makeServices) : makeServices_(std::move(makeServices))
{
}

// The order matters: callbacks arrive in it, and in ask() the earliest service that answers
// decides. Reading c.router() builds the router if nobody has read it yet, so this belongs on the
// main thread.
AppDelegate::ServiceList AppDelegate::makeServices(DIProtocol& c)
{
    ServiceList list;
    list.push_back(std::make_shared<VeloraAppService>(c.preferences(), c.notifications(), c.reachability(), c.workers(),
                                                      c.remoteConfig()));
    list.push_back(std::make_shared<MenuAppService>(c.queuePlayer(), c.preferences(), c.tracker(), c.fotrel(), c.api(),
                                                    c.repository(), c.router()));
    list.push_back(MainWindowService::instance());
    list.push_back(std::make_shared<DesktopPushService>(c.queuePlayer(), c.cachory(), c.preferences()));
    return list;
}

const AppDelegate::ServiceList& AppDelegate::applicationServices()
{
    // The optional tells "not built" from "built but empty", so a factory that returns no services
    // is not run again.
    if (!services_)
        services_ = makeServices_();
    return *services_;
}

void AppDelegate::forward(ApplicationService::Callback callback, const std::function<void(ApplicationService&)>& call)
{
    for (const auto& service : applicationServices())
        if (service->callbacks().testFlag(callback))
            call(*service);
}

// Asking goes on after the first answer, so later services still do whatever they do on this
// callback; only their answers are dropped. Answers of false, then true, give false.
bool AppDelegate::ask(ApplicationService::Callback callback, const std::function<bool(ApplicationService&)>& question)
{
    std::optional<bool> first;
    for (const auto& service : applicationServices()) {
        if (!service->callbacks().testFlag(callback))
            continue;
        const bool answer = question(*service);
        if (!first)
            first = answer;
    }
    return first.value_or(true);
}

void AppDelegate::applicationDidFinishLaunching()
{
    forward(ApplicationService::Callback::didFinishLaunching,
            [](ApplicationService& service) { service.applicationDidFinishLaunching(); });
}

void AppDelegate::applicationWillTerminate()
{
    forward(ApplicationService::Callback::willTerminate,
            [](ApplicationService& service) { service.applicationWillTerminate(); });
}

bool AppDelegate::applicationShouldTerminateAfterLastWindowClosed()
{
    return ask(ApplicationService::Callback::shouldTerminateAfterLastWindowClosed,
               [](ApplicationService& service) { return service.applicationShouldTerminateAfterLastWindowClosed(); });
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    return ask(ApplicationService::Callback::shouldHandleReopen, [hasVisibleWindows](ApplicationService& service) {
        return service.applicationShouldHandleReopen(hasVisibleWindows);
    });
}

void AppDelegate::applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken)
{
    forward(ApplicationService::Callback::didRegisterForRemoteNotifications,
            [&](ApplicationService& service) { service.applicationDidRegisterForRemoteNotifications(deviceToken); });
}

void AppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap& userInfo)
{
    forward(ApplicationService::Callback::didReceiveRemoteNotification,
            [&](ApplicationService& service) { service.applicationDidReceiveRemoteNotification(userInfo); });
}

} // namespace velora
