#pragma once

#include "navigation/RouterProtocol.h"
#include "rx/PublishSubject.h"

#include <QStringList>
#include <memory>

namespace velora::test {

// A router that writes each request into a log the test reads: the route's name for a step
// forward, "back" for a step back. Nothing subscribes to its output.
class FakeRouter final : public RouterProtocol {
public:
    explicit FakeRouter(std::shared_ptr<QStringList> log = std::make_shared<QStringList>()) : log_(std::move(log)) {}

    const std::shared_ptr<QStringList>& log() const { return log_; }

    ViewControllers controllers() const override { return {}; }
    rx::AnyObserver<Route> moveNext() const override
    {
        return rx::AnyObserver<Route>(std::function<void(const Route&)>([log = log_](const Route& route) { log->append(route.name()); }));
    }
    rx::AnyObserver<rx::Unit> moveBack() const override
    {
        return rx::AnyObserver<rx::Unit>(
            std::function<void(const rx::Unit&)>([log = log_](const rx::Unit&) { log->append(QStringLiteral("back")); }));
    }
    rx::Observable<Route> lastRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<Route> lastStackRoute() const override { return rx::Observable<Route>::never(); }
    rx::Observable<bool> returnable() const override { return rx::Observable<bool>::never(); }
    rx::Observable<NavigationOutput> output() override { return rx::Observable<NavigationOutput>::never(); }
    NavigationOutput next(const Route&) override { return {}; }
    NavigationOutput back() override { return {}; }
    rx::Observable<bool> exists(const Route&) const override { return rx::Observable<bool>::never(); }

private:
    std::shared_ptr<QStringList> log_;
};

} // namespace velora::test
