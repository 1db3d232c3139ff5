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
          watched_(isPlainHttpToThisComputer(service_))
    {
        networkUp_ = network_->isReachable();
        taken_ = networkUp_ && takenByAnotherUser();
        reachable_ = networkUp_ && !taken_;
        network_->changes().subscribe([this](bool up) { follow(up); }).disposed(bag_);
        if (watched_)
            NotificationCenter::defaultCenter()
                .notifications(endpointRefusedNotification)
                .observeOn(scheduler_)
                .subscribe([this](const Notification&) { update(); })
                .disposed(bag_);
        recheckWhileTaken();
    }
    ~State() { rechecks_.dispose(); }

    Reachability& network() const { return *network_; }
    bool isReachable() const { return reachable_; }
    rx::Observable<bool> changes() const { return subject_.asObservable(); }

private:
    bool takenByAnotherUser() const { return watched_ && listenerOwnerAt(service_) == ListenerOwner::anotherUser; }

    void follow(bool up)
    {
        networkUp_ = up;
        update();
    }

    // Only while another user holds the port: a reachable service costs no wake-ups.
    void recheckWhileTaken()
    {
        rechecks_.setDisposable(taken_ ? rx::schedulePeriodic(scheduler_, recheckInterval, recheckInterval, [this] { update(); })
                                       : rx::Disposable());
    }

    void update()
    {
        const bool taken = networkUp_ && takenByAnotherUser();
        if (std::exchange(taken_, taken) != taken)
            recheckWhileTaken();
        const bool now = networkUp_ && !taken_;
        if (reachable_.exchange(now) != now)
            subject_.onNext(now);
    }

    std::shared_ptr<Reachability> network_;
    QUrl service_;
    rx::SchedulerPtr scheduler_;
    bool watched_;
    bool networkUp_ = true;
    // Another user holds the port while the network is up.
    bool taken_ = false;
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
