#include "ServiceReachability.h"

#include "Console.h"
#include "EndpointPolicy.h"
#include "HttpClient.h"
#include "NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"
#include "rx/SerialDisposable.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QNetworkInterface>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QThread>
#include <algorithm>
#include <functional>
#include <atomic>
#include <optional>
#include <utility>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora {

namespace {

QEvent::Type endEvent()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// Whether this computer's loopback link is up: every connection to a service of its own goes
// over it, whichever of its addresses it is made to. Up where no loopback interface is listed.
bool isLoopbackUp()
{
    bool listed = false;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        if (interface.flags().testFlag(QNetworkInterface::IsUp))
            return true;
        listed = true;
    }
    return !listed;
}

// Calls `changed` at each change of a network interface's link, as the kernel announces it (no
// timer); does nothing where it cannot listen.
class LinkWatcher {
public:
    explicit LinkWatcher(std::function<void()> changed)
        : descriptor_(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK;
        if (descriptor_ < 0 || ::bind(descriptor_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this, changed = std::move(changed)] {
            // What changed is asked of the interfaces, so the messages are only drained.
            char buffer[8192];
            while (::recv(descriptor_, buffer, sizeof buffer, 0) > 0) {
            }
            changed();
        });
    }
    ~LinkWatcher()
    {
        notifier_.reset();
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    LinkWatcher(const LinkWatcher&) = delete;
    LinkWatcher& operator=(const LinkWatcher&) = delete;

private:
    int descriptor_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace

// A QObject only to end on the thread that built it, which alone may end its watchers.
class ServiceReachability::State final : public QObject {
public:
    State(std::shared_ptr<Reachability> network, QUrl service, rx::SchedulerPtr scheduler, QString addressFile)
        : network_(std::move(network)), service_(std::move(service)), scheduler_(std::move(scheduler)),
          local_(isPlainHttpToThisComputer(service_)), addressFile_(std::move(addressFile))
    {
        networkUp_ = network_->isReachable();
        const std::optional<UnreachableReason> why = judge();
        reachable_ = !why;
        reason_ = why.value_or(UnreachableReason::noNetwork);
        if (why)
            say(*why);
        network_->changes().subscribe([this](bool up) { follow(up); }).disposed(bag_);
        if (local_) {
            const auto again = [this](const Notification&) { update(); };
            NotificationCenter& center = NotificationCenter::defaultCenter();
            center.notifications(endpointRefusedNotification).observeOn(scheduler_).subscribe(again).disposed(bag_);
            links_ = std::make_unique<LinkWatcher>([this] {
                if (unconnected_)
                    probe();
                update();
            });
            center.notifications(HttpClient::connectionFailedNotification)
                .filter([this](const Notification& failed) { return isService(failed.userInfo.value(QStringLiteral("url")).toUrl()); })
                .observeOn(scheduler_)
                .subscribe([this](const Notification& failed) {
                    // A link that is down says why already.
                    if (failed.userInfo.value(QStringLiteral("unconnected")).toBool() && isLoopbackUp())
                        unconnected_ = true;
                    update();
                })
                .disposed(bag_);
            // An answer tells nothing new of a service that counts as reachable.
            center.notifications(HttpClient::answeredNotification)
                .filter([this](const Notification& answered) {
                    return !reachable_ && isService(answered.userInfo.value(QStringLiteral("url")).toUrl());
                })
                .observeOn(scheduler_)
                .subscribe([this](const Notification&) { connected(); })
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
    ~State() override
    {
        rechecks_.dispose();
        probe_.reset();
        links_.reset();
    }

    // Ends now on its own thread, else as soon as that thread's events are next handled.
    static void end(std::unique_ptr<State> state)
    {
        if (state->thread() == QThread::currentThread())
            return;
        QCoreApplication::postEvent(state.release(), new QEvent(endEvent()));
    }

    bool event(QEvent* event) override
    {
        if (event->type() != endEvent())
            return QObject::event(event);
        delete this;
        return true;
    }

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
                if (!isLoopbackUp())
                    return UnreachableReason::linkDown;
                if (unconnected_)
                    return UnreachableReason::serviceCannotConnect;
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
            if (unconnected_)
                probe();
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

    // Tries a connection to the service, which finding it made ends what an unmade one found.
    // Sends nothing; the last probe still under way is dropped.
    void probe()
    {
        probe_ = std::make_unique<QTcpSocket>();
        probe_->setProxy(QNetworkProxy::NoProxy);
        QObject::connect(probe_.get(), &QTcpSocket::connected, probe_.get(), [this] {
            probe_.release()->deleteLater();
            connected();
        });
        probe_->connectToHost(service_.host(), quint16(service_.port(80)));
    }

    void connected()
    {
        unconnected_ = false;
        update();
    }

    // A reachable service keeps its last reason, so what was said of it stays while it goes.
    void update()
    {
        const std::optional<UnreachableReason> why = judge();
        const bool now = !why;
        const bool was = reachable_.exchange(now);
        if (why) {
            const bool changed = reason_.exchange(*why) != *why;
            if (changed || was)
                say(*why);
            if (changed)
                reasons_.onNext(*why);
        }
        if (was == now)
            return;
        recheckWhileUnreachable();
        subject_.onNext(now);
    }

    // What the console is told of this service's own listener; its absence the endpoint rules say.
    void say(UnreachableReason why) const
    {
        const QString origin = originOf(service_);
        if (why == UnreachableReason::linkDown)
            console(QStringLiteral("The service at %1 listens, but this computer's loopback link is down: nothing can "
                                   "connect to it, and the service counts as offline until the link is up")
                        .arg(origin));
        else if (why == UnreachableReason::serviceCannotConnect)
            console(QStringLiteral("The service at %1 listens, but no connection to it could be made: the service "
                                   "counts as offline until one can")
                        .arg(origin));
    }

    std::shared_ptr<Reachability> network_;
    QUrl service_;
    rx::SchedulerPtr scheduler_;
    // Plain http to this computer: reached through its port's listener, not the network.
    bool local_;
    QString addressFile_;
    std::unique_ptr<QFileSystemWatcher> watcher_;
    bool networkUp_ = true;
    // A connection to this user's listener there was neither made nor refused, and none made since.
    bool unconnected_ = false;
    std::unique_ptr<QTcpSocket> probe_;
    std::unique_ptr<LinkWatcher> links_;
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

// The last hold may go on any thread: a store's worker drops what holds it, for one.
ServiceReachability::~ServiceReachability()
{
    State::end(std::move(state_));
}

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
