#include "EndpointPolicy.h"

#include "Console.h"
#include "NotificationCenter.h"
#include "SocketOwner.h"

#include <QAbstractSocket>
#include <QHash>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace velora {

const QString endpointRefusedNotification = QStringLiteral("velora.endpoint.refused");

namespace {

// localhost and every name under it, also written with the root's dot: the web engine takes
// them all for loopback without asking a resolver.
bool isLocalhostName(QString host)
{
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1);
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           host.endsWith(QLatin1String(".localhost"), Qt::CaseInsensitive);
}

// Where a connection to `address` arrives: a v4-mapped address is reached over IPv4, and an
// any-address is the loopback address of its family. Without an IPv6 scope.
QHostAddress destination(const QHostAddress& address)
{
    if (address.protocol() == QAbstractSocket::AnyIPProtocol)
        return QHostAddress(QHostAddress::LocalHost);
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address == QHostAddress(QHostAddress::AnyIPv4) ? QHostAddress(QHostAddress::LocalHost) : address;
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    static constexpr quint8 mappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(bytes.c, mappedPrefix, sizeof mappedPrefix) == 0)
        return destination(QHostAddress(qFromBigEndian<quint32>(bytes.c + sizeof mappedPrefix)));
    const QHostAddress plain(bytes.c);
    return plain == QHostAddress(QHostAddress::AnyIPv6) ? QHostAddress(QHostAddress::LocalHostIPv6) : plain;
}

// What tests have stand for another computer, read by every address check without a lock: a list
// once given is never changed nor freed, as a check on another thread may still be reading it.
std::atomic<const QList<QHostAddress>*> anotherHostsAddresses{nullptr};

// The system's resolver, asked off the calling thread: the window asks before its requests go
// out, and a name server out of reach may take seconds to answer. A name is waited for briefly
// and its answer kept a minute; none comes for one asked while several others are pending.
class Resolver {
public:
    static constexpr std::chrono::milliseconds wait{500};
    static constexpr std::chrono::seconds kept{60};
    static constexpr int mostPending = 4;

    // The addresses the system gives `name`; none when no answer came in time.
    std::optional<QList<QHostAddress>> addressesOf(const QString& name)
    {
        const auto now = std::chrono::steady_clock::now();
        std::shared_ptr<Answer> answer;
        {
            std::lock_guard lock(mutex_);
            for (auto it = answers_.begin(); it != answers_.end();)
                it = it.value()->isOver(now) ? answers_.erase(it) : std::next(it);
            answer = answers_.value(name);
            if (!answer) {
                if (pending_ >= mostPending)
                    return std::nullopt;
                answer = std::make_shared<Answer>();
                answers_.insert(name, answer);
                ++pending_;
                std::thread([this, name, answer, resolve = resolve_] {
                    answer->give(resolve ? resolve(name) : QHostInfo::fromName(name).addresses());
                    --pending_;
                }).detach();
            }
        }
        return answer->within(wait);
    }

    void setResolve(std::function<QList<QHostAddress>(const QString&)> resolve)
    {
        std::lock_guard lock(mutex_);
        resolve_ = std::move(resolve);
        answers_.clear();
    }

private:
    class Answer {
    public:
        void give(QList<QHostAddress> addresses)
        {
            {
                std::lock_guard lock(mutex_);
                addresses_ = std::move(addresses);
                expires_ = std::chrono::steady_clock::now() + kept;
            }
            given_.notify_all();
        }
        std::optional<QList<QHostAddress>> within(std::chrono::milliseconds bound)
        {
            std::unique_lock lock(mutex_);
            if (!given_.wait_for(lock, bound, [this] { return addresses_.has_value(); }))
                return std::nullopt;
            return addresses_;
        }
        bool isOver(std::chrono::steady_clock::time_point now)
        {
            std::lock_guard lock(mutex_);
            return addresses_ && expires_ < now;
        }

    private:
        std::mutex mutex_;
        std::condition_variable given_;
        std::optional<QList<QHostAddress>> addresses_;
        std::chrono::steady_clock::time_point expires_;
    };

    std::mutex mutex_;
    QHash<QString, std::shared_ptr<Answer>> answers_;
    std::atomic<int> pending_{0};
    std::function<QList<QHostAddress>(const QString&)> resolve_;
};

// Never destroyed: a lookup may still run when the program ends.
Resolver& resolver()
{
    static Resolver* const resolver = new Resolver;
    return *resolver;
}

// Where connections to `host` may arrive on this machine, as destinations: none when it names no
// address of this machine, and no answer when the resolver gave none in time.
std::optional<QList<QHostAddress>> arrivalsOnThisMachine(const QString& host)
{
    if (host.isEmpty())
        return QList<QHostAddress>();
    if (isLocalhostName(host))
        return QList<QHostAddress>{QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    QList<QHostAddress> named;
    if (const QHostAddress literal(host); !literal.isNull()) {
        named = {literal};
    } else {
        const std::optional<QList<QHostAddress>> resolved = resolver().addressesOf(host.toLower());
        if (!resolved)
            return std::nullopt;
        named = *resolved;
    }
    QList<QHostAddress> arrivals;
    for (const QHostAddress& address : named)
        if (isAddressOfThisMachine(address) && !arrivals.contains(destination(address)))
            arrivals.append(destination(address));
    return arrivals;
}

// A port that changes hands again and again is one refusal: it is said again only once the port has
// been the user's this long since.
constexpr std::chrono::seconds settled{60};

std::mutex& saidMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::function<std::chrono::steady_clock::time_point()>& refusalClock()
{
    static std::function<std::chrono::steady_clock::time_point()> now;
    return now;
}

// Says a refused port once for each state of it. A refusal of a connection made holds until a
// connection is allowed there again: a look at the listener that finds it the user's meanwhile does
// not end it, so a port whose listener looks the user's while its connections reach another's is
// said once, not once for each connection.
bool judged(bool owned, const QUrl& url, bool onConnection)
{
    enum class Refused { byListener, byConnection };
    struct Said {
        Refused by;
        // When the port was first found the user's again after the refusal.
        std::optional<std::chrono::steady_clock::time_point> ownedSince;
    };
    static QHash<QString, Said> refused;
    const QString origin = originOf(url);
    std::unique_lock lock(saidMutex());
    const auto now = refusalClock() ? refusalClock()() : std::chrono::steady_clock::now();
    const auto said = refused.find(origin);
    if (owned) {
        if (said != refused.end() && !said->ownedSince && (onConnection || said->by == Refused::byListener))
            said->ownedSince = now;
        return true;
    }
    const bool first = said == refused.end() || (said->ownedSince && now - *said->ownedSince >= settled);
    refused.insert(origin, {onConnection ? Refused::byConnection : Refused::byListener, std::nullopt});
    lock.unlock();
    if (first)
        console(QStringLiteral("No service of this user listens at %1: nothing is sent there, and the service counts "
                               "as offline")
                    .arg(origin));
    NotificationCenter::defaultCenter().post(endpointRefusedNotification, nullptr, {{QStringLiteral("origin"), origin}});
    return false;
}

// Whether `arrival` is one of `own`, unless tests have it stand for another computer.
bool isArrivalOfThisMachine(const QHostAddress& arrival, const QList<QHostAddress>& own, const QList<QHostAddress>& another)
{
    if (std::any_of(another.begin(), another.end(), [&](const QHostAddress& other) { return destination(other) == arrival; }))
        return false;
    return arrival.isLoopback() ||
           std::any_of(own.begin(), own.end(), [&](const QHostAddress& one) { return destination(one) == arrival; });
}

QList<QHostAddress> addressesOfAnotherHost()
{
    const QList<QHostAddress>* another = anotherHostsAddresses.load(std::memory_order_acquire);
    return another ? *another : QList<QHostAddress>();
}

} // namespace

bool isAddressOfThisMachine(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    const QHostAddress arrival = destination(address);
    const QList<QHostAddress> another = addressesOfAnotherHost();
    // Loopback is this machine's without asking the interfaces.
    if (arrival.isLoopback())
        return isArrivalOfThisMachine(arrival, {}, another);
    return isArrivalOfThisMachine(arrival, QNetworkInterface::allAddresses(), another);
}

bool isAddressOfThisNetwork(const QHostAddress& address)
{
    return ThisMachine::now().networkHolds(address);
}

ThisMachine ThisMachine::now()
{
    ThisMachine machine;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const bool loopback = interface.flags().testFlag(QNetworkInterface::IsLoopBack);
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            machine.addresses.append(entry.ip());
            if (!loopback)
                machine.networks.append(entry);
        }
    }
    machine.anotherHost = addressesOfAnotherHost();
    return machine;
}

bool ThisMachine::holds(const QHostAddress& address) const
{
    return !address.isNull() && isArrivalOfThisMachine(destination(address), addresses, anotherHost);
}

bool ThisMachine::networkHolds(const QHostAddress& address) const
{
    if (address.isNull())
        return false;
    const QHostAddress arrival = destination(address);
    return std::any_of(networks.begin(), networks.end(), [&](const QNetworkAddressEntry& entry) {
        return entry.prefixLength() >= 0 && arrival.isInSubnet(entry.ip(), entry.prefixLength());
    });
}

bool gateAllows(const QHostAddress& address, const QString& host, quint16 port, const PagesSite& site,
                ListenerOwner listener, const ThisMachine& machine)
{
    const bool sitePort = site.port != 0 && port == site.port;
    const bool siteAsked = sitePort && host.compare(site.host, Qt::CaseInsensitive) == 0;
    if (machine.holds(address)) {
        // A site named by a localhost name or an address of this machine is this computer's,
        // whatever name the engine asked for its port.
        const QHostAddress siteAddress(site.host);
        const bool siteHere = isResolvedWithoutLookup(site.host) && (siteAddress.isNull() || machine.holds(siteAddress));
        return sitePort && (siteAsked || siteHere) && listener == ListenerOwner::thisUser;
    }
    return siteAsked || !machine.networkHolds(address);
}

void setAddressesOfAnotherHost(QList<QHostAddress> addresses)
{
    static std::mutex settingMutex;
    // Reachable to the end, so that a leak checker does not count the lists given.
    static auto* const given = new std::vector<std::unique_ptr<const QList<QHostAddress>>>;
    std::lock_guard lock(settingMutex);
    const QList<QHostAddress>* current = nullptr;
    if (!addresses.isEmpty()) {
        given->push_back(std::make_unique<const QList<QHostAddress>>(std::move(addresses)));
        current = given->back().get();
    }
    anotherHostsAddresses.store(current, std::memory_order_release);
}

void setRefusalClock(std::function<std::chrono::steady_clock::time_point()> now)
{
    std::lock_guard lock(saidMutex());
    refusalClock() = std::move(now);
}

void setNameResolver(std::function<QList<QHostAddress>(const QString& name)> resolve)
{
    resolver().setResolve(std::move(resolve));
}

QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                        QUrl::StripTrailingSlash)
        .toString();
}

bool isResolvedWithoutLookup(const QString& host)
{
    return !host.isEmpty() && (isLocalhostName(host) || !QHostAddress(host).isNull());
}

bool isSecureOrLocal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    const bool loopback =
        host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || QHostAddress(host).isLoopback();
    return url.scheme() == QLatin1String("http") && loopback;
}

bool isPlainHttpToThisComputer(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return false;
    const std::optional<QList<QHostAddress>> arrivals = arrivalsOnThisMachine(url.host());
    return !arrivals || !arrivals->isEmpty();
}

ListenerOwner listenerOwnerAt(const QUrl& url)
{
    // A web socket is opened by a plain-http exchange with the same port.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("ws")))
        return ListenerOwner::elsewhere;
    const std::optional<QList<QHostAddress>> arrivals = arrivalsOnThisMachine(url.host());
    if (!arrivals)
        return ListenerOwner::nobody;
    if (arrivals->isEmpty())
        return ListenerOwner::elsewhere;
    const quint16 port = quint16(url.port(80));
    return listenerOwner(::geteuid(), *arrivals, port);
}

bool mayCarryCredentials(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const ListenerOwner owner = listenerOwnerAt(url);
    return owner != ListenerOwner::elsewhere && judged(owner == ListenerOwner::thisUser, url, false);
}

bool mayReach(const QUrl& url)
{
    return judgeListener(url, listenerOwnerAt(url));
}

bool judgeListener(const QUrl& url, ListenerOwner owner)
{
    return owner == ListenerOwner::elsewhere || judged(owner == ListenerOwner::thisUser, url, false);
}

ConnectionUse mayUseConnection(const QAbstractSocket& connection, const QUrl& url, bool carriesCredentials)
{
    const QHostAddress peer = connection.peerAddress();
    const auto refused = [&] {
        judged(false, url, true);
        return ConnectionUse::refused;
    };
    // A connection ended before the socket asked its peer names none, as does one the client has
    // seen end since: nothing can go over it either way.
    if (peer.isNull())
        return ConnectionUse::closed;
    if (!isAddressOfThisMachine(peer))
        return carriesCredentials ? refused() : ConnectionUse::allowed;
    const ServerSide side = connectionServerSide(::geteuid(), connection.localAddress(), connection.localPort(), peer,
                                                 connection.peerPort());
    // Nobody's listener: the connection failed as any can.
    if (side == ServerSide::gone)
        return ConnectionUse::closed;
    return judged(side == ServerSide::thisUser, url, true) ? ConnectionUse::allowed : ConnectionUse::refused;
}

} // namespace velora
