#include "ServiceReachability.h"

#include "EndpointPolicy.h"
#include "NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/SerialDisposable.h"

#include <atomic>
#include <utility>

namespace velora {

class ServiceReachability::State {
public:
    State(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler)
        : network_(std::move(network)), service_(std::move(service)), scheduler_(std::move(scheduler)),
          local_(isPlainHttpToThisComputer(service_))
    {
        networkUp_ = network_->isReachable();
        reachable_ = judge();
        network_->changes().subscribe([this](bool up) { follow(up); }).disposed(bag_);
        if (local_)
            NotificationCenter::defaultCenter()
                .notifications(endpointRefusedNotification)
                .observeOn(scheduler_)
                .subscribe([this](const Notification&) { update(); })
                .disposed(bag_);
        recheckWhileUnreachable();
    }
    ~State() { rechecks_.dispose(); }

    Reachability& network() const { return *network_; }
    bool isReachable() const { return reachable_; }
    rx::Observable<bool> changes() const { return subject_.asObservable(); }

private:
    bool judge() const
    {
        if (!local_)
            return networkUp_;
        switch (listenerOwnerAt(service_)) {
        case ListenerOwner::thisUser:
            return true;
        case ListenerOwner::anotherUser:
            return false;
        case ListenerOwner::nobody:
        case ListenerOwner::elsewhere:
            break;
        }
        return networkUp_;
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

    void update()
    {
        const bool now = judge();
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
    rx::PublishSubject<bool> subject_;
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

} // namespace velora
