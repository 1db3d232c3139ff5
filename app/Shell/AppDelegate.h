#pragma once

#include "ApplicationService/ApplicationService.h"
#include "Service/ServiceInjectable.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// Forwards the application's callbacks to its services, in list order, and only to those that
// answer them. The list is built on the first callback of any kind and kept for the process.
class AppDelegate final : public kit::ApplicationDelegate, public ServiceInjectable {
public:
    using ServiceList = std::vector<std::shared_ptr<ApplicationService>>;
    using ServiceListFactory = std::function<ServiceList()>;

    // The program's four services over the shared container.
    AppDelegate();
    explicit AppDelegate(ServiceListFactory makeServices);

    static ServiceList makeServices(DIProtocol& container);

    void applicationDidFinishLaunching() override;
    void applicationWillTerminate() override;
    bool applicationShouldTerminateAfterLastWindowClosed() override;
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;
    void applicationDidRegisterForRemoteNotifications(const QByteArray& deviceToken);
    void applicationDidReceiveRemoteNotification(const QVariantMap& userInfo);

private:
    const ServiceList& applicationServices();
    void forward(ApplicationService::Callback callback, const std::function<void(ApplicationService&)>& call);
    // The first answer of those who answer; true when nobody does.
    bool ask(ApplicationService::Callback callback, const std::function<bool(ApplicationService&)>& question);

    ServiceListFactory makeServices_;
    std::optional<ServiceList> services_;
};

} // namespace velora
