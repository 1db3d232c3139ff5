#include "ServiceReachability.h"

#include "EndpointPolicy.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/SerialDisposable.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <algorithm>
#include <atomic>
#include <optional>
#include <utility>

namespace velora {

class ServiceReachability::State {
public:
    State(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler, QString addressFile)
        : network_(std::move(network)), service_(std::move(service)), scheduler_(std::move(scheduler)),
          local_(isPlainHttpToThisComputer(service_)), addressFile_(std::move(addressFile))
    {
        networkUp_ = network_->isReachable();
        const std::optional<UnreachableReason> why = judge();
        reachable_ = !why;
        reason_ = why.value_or(UnreachableReason::noNetwork);
        network_->changes().subscribe([this](bool up) { follow(up); }).disposed(bag_);
        if (local_) {
            const auto again = [this](const Notification&) { update(); };
            NotificationCenter& center = NotificationCenter::defaultCenter();
            center.notifications(endpointRefusedNotification).observeOn(scheduler_).subscribe(again).disposed(bag_);
            center.notifications(HttpClient::connectionFailedNotification)
                .filter([this](const Notification& failed) { return isService(failed.userInfo.value(QStringLiteral("url")).toUrl()); })
                .observeOn(scheduler_)
                .subscribe(again)
                .disposed(bag_);
            // An answer tells nothing new of a service that counts as reachable.
            center.notifications(HttpClient::answeredNotification)
                .filter([this](const Notification& answered) {
                    return !reachable_ && isService(answered.userInfo.value(QStringLiteral("url")).toUrl());
                })
                .observeOn(scheduler_)
                .subscribe(again)
                .disposed(bag_);
            if (!addressFile_.isEmpty()) {
                watcher_ = std::make_unique<QFileSystemWatcher>();
                const auto written = [this] {
                    update();
                    watchAddressFile();
                };
                QObject::connect(watcher_.get(), &QFileSystemWatcher::fileChanged, watcher_.get(), written);
                QObject::connect(watcher_.get(), &QFileSystemWatcher::directoryChanged, watcher_.get(), written);
            }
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
        if (local_ && !reachable_)
            recheckAfter(firstRecheck);
        else
            rechecks_.setDisposable(rx::Disposable());
        watchAddressFile();
    }

    void recheckAfter(std::chrono::seconds wait)
    {
        rechecks_.setDisposable(scheduler_->scheduleAfter(wait, [this, wait] {
            update();
            if (reachable_)
                return;
            recheckAfter(std::min(wait * 2, longestRecheck));
            // A folder made since is watched from now on.
            watchAddressFile();
        }));
    }

    // The file and its folder, as the file is written whole under another name and moved in
    // place; the file once it is there, as it may also be written in place.
    void watchAddressFile()
    {
        if (!watcher_)
            return;
        if (reachable_) {
            if (const QStringList watched = watcher_->files() + watcher_->directories(); !watched.isEmpty())
                watcher_->removePaths(watched);
            return;
        }
        QStringList missing;
        for (const QString& path : {QFileInfo(addressFile_).absolutePath(), addressFile_})
            if (QFileInfo::exists(path) && !watcher_->files().contains(path) && !watcher_->directories().contains(path))
                missing.append(path);
        if (!missing.isEmpty())
            watcher_->addPaths(missing);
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
    QString addressFile_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    bool networkUp_ = true;
    std::atomic<bool> reachable_{true};
    std::atomic<UnreachableReason> reason_{UnreachableReason::noNetwork};
    rx::PublishSubject<bool> subject_;
    rx::PublishSubject<UnreachableReason> reasons_;
    rx::SerialDisposable rechecks_;
    rx::DisposeBag bag_;
};

ServiceReachability::ServiceReachability(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler,
                                         QString addressFile)
    : state_(std::make_unique<State>(std::move(network), std::move(service), std::move(scheduler), std::move(addressFile)))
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
