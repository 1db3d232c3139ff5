#include "ServiceReachability.h"

#include "EndpointPolicy.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/SerialDisposable.h"

#include <atomic>
#include <optional>
#include <utility>

namespace velora {

class ServiceReachability::State {
public:
    State(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler)
        : network_(std::move(network)), service_(std::move(service)), scheduler_(std::move(scheduler)),
          local_(isPlainHttpToThisComputer(service_))
    {
        networkUp_ = network_->isReachable();
        const std::optional<UnreachableReason> why = judge();
        reachable_ = !why;
        reason_ = why.value_or(UnreachableReason::noNetwork);
        network_->changes().subscribe([this](bool up) { follow(up); }).disposed(bag_);
        if (local_) {
            // While it cannot be reached the recheck looks anyway.
            const auto whileReachable = [this](const Notification&) {
                if (reachable_)
                    update();
            };
            NotificationCenter& center = NotificationCenter::defaultCenter();
            center.notifications(endpointRefusedNotification)
                .observeOn(scheduler_)
                .subscribe(whileReachable)
                .disposed(bag_);
            center.notifications(HttpClient::connectionFailedNotification)
                .filter([this](const Notification& failed) { return isService(failed.userInfo.value(QStringLiteral("url")).toUrl()); })
                .observeOn(scheduler_)
                .subscribe(whileReachable)
                .disposed(bag_);
        }
        recheckWhileUnreachable();
    }
    ~State() { rechecks_.dispose(); }

    Reachability& network() const { return *network_; }
    bool isReachable() const { return reachable_; }
    rx::Observable<bool> changes() const { return subject_.asObservable(); }
    UnreachableReason reason() const { return reason_; }
    rx::Observable<UnreachableReason> reasonChanges() const { return reasons_.asObservable(); }

private:
    // Why it cannot be reached now; none when it can.
    std::optional<UnreachableReason> judge() const
    {
        if (local_) {
            switch (listenerOwnerAt(service_)) {
            case ListenerOwner::thisUser:
                return std::nullopt;
            case ListenerOwner::anotherUser:
                return UnreachableReason::serviceOfAnotherUser;
            case ListenerOwner::nobody:
                return UnreachableReason::serviceNotRunning;
            case ListenerOwner::elsewhere:
                break;
            }
        }
        return networkUp_ ? std::nullopt : std::optional(UnreachableReason::noNetwork);
    }

    bool isService(const QUrl& url) const
    {
        return url.scheme() == service_.scheme() && url.host().compare(service_.host(), Qt::CaseInsensitive) == 0 &&
               url.port(80) == service_.port(80);
    }

    void follow(bool up)
    {
        networkUp_ = up;
        update();
    }

    // Only while a service on this computer cannot be reached: a reachable one costs no wake-ups.
    void recheckWhileUnreachable()
    {
        rechecks_.setDisposable(local_ && !reachable_
                                    ? rx::schedulePeriodic(scheduler_, recheckInterval, recheckInterval, [this] { update(); })
                                    : rx::Disposable());
    }

    // A reachable service keeps its last reason, so what was said of it stays while it goes.
    void update()
    {
        const std::optional<UnreachableReason> why = judge();
        if (why && reason_.exchange(*why) != *why)
            reasons_.onNext(*why);
        const bool now = !why;
        if (reachable_.exchange(now) == now)
            return;
        recheckWhileUnreachable();
        subject_.onNext(now);
    }

    std::shared_ptr<Reachability> network_;
    QUrl service_;
    rx::SchedulerPtr scheduler_;
    // Plain http to this computer: reached through its port's listener, not the network.
    bool local_;
    bool networkUp_ = true;
    std::atomic<bool> reachable_{true};
    std::atomic<UnreachableReason> reason_{UnreachableReason::noNetwork};
    rx::PublishSubject<bool> subject_;
    rx::PublishSubject<UnreachableReason> reasons_;
    rx::SerialDisposable rechecks_;
    rx::DisposeBag bag_;
};

ServiceReachability::ServiceReachability(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler)
    : state_(std::make_unique<State>(std::move(network), std::move(service), std::move(scheduler)))
{
}

ServiceReachability::~ServiceReachability() = default;

bool ServiceReachability::isReachable() const
{
    return state_->isReachable();
}

void ServiceReachability::startNotifier()
{
    state_->network().startNotifier();
}

rx::Observable<bool> ServiceReachability::changes() const
{
    return state_->changes();
}

UnreachableReason ServiceReachability::reason() const
{
    return state_->reason();
}

rx::Observable<UnreachableReason> ServiceReachability::reasonChanges() const
{
    return state_->reasonChanges();
}

} // namespace velora
