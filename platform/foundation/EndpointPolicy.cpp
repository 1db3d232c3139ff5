#include "EndpointPolicy.h"

#include "ConsoleLatch.h"
#include "NotificationCenter.h"

#include <QAbstractSocket>
#include <QFile>
#include <QHash>
#include <QHostInfo>
#include <QNetworkInterface>
#include <QtEndian>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <linux/rtnetlink.h>
#include <linux/tcp.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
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

// "0100007F:2116" or the 32-digit IPv6 form: the kernel prints the address as 32-bit words in
// the machine's byte order, the port as a number.
bool parseEndpoint(const QByteArray& text, QHostAddress& address, quint16& port)
{
    const qsizetype colon = text.indexOf(':');
    const QByteArray hex = text.left(colon);
    if (colon < 0 || (hex.size() != 8 && hex.size() != 32))
        return false;
    quint8 bytes[16];
    for (qsizetype word = 0; word < hex.size() / 8; ++word) {
        bool ok = false;
        const quint32 value = hex.mid(word * 8, 8).toUInt(&ok, 16);
        if (!ok)
            return false;
        std::memcpy(bytes + word * 4, &value, 4);
    }
    bool ok = false;
    port = quint16(text.mid(colon + 1).toUInt(&ok, 16));
    if (!ok)
        return false;
    address = hex.size() == 8 ? QHostAddress(qFromBigEndian<quint32>(bytes)) : QHostAddress(bytes);
    return true;
}

// Whether a socket bound to `bound` takes connections to `target`.
bool takes(const QHostAddress& bound, const QHostAddress& target)
{
    if (bound.isEqual(target, QHostAddress::ConvertV4MappedToIPv4))
        return true;
    if (bound == QHostAddress(QHostAddress::AnyIPv6))
        return true; // dual-stack unless the socket is IPv6-only, which the table does not say
    return bound.isEqual(QHostAddress(QHostAddress::AnyIPv4), QHostAddress::ConvertV4MappedToIPv4) &&
           target.protocol() == QAbstractSocket::IPv4Protocol;
}

// TCP states as the kernel numbers them.
constexpr int established = 1;
constexpr int synReceived = 3;
constexpr int timeWait = 6;
constexpr int closedState = 7;
constexpr int listening = 10;

// One socket as the kernel lists it.
struct Socket {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    int state = 0;
    uint owner = 0;
    // Whether a process holds it (the kernel names its inode): not one its process let go, nor one
    // waiting in its listener's queue to be taken.
    bool held = true;
    // The bytes its process has read from it, where the kernel was asked for its TCP figures.
    std::optional<quint64> read;
};

std::vector<Socket> sockets(const QByteArray& tcp, const QByteArray& tcp6)
{
    std::vector<Socket> found;
    for (const QByteArray* table : {&tcp, &tcp6}) {
        // Columns: slot, local address, remote address, state, queues, timer, retransmits, uid.
        for (const QByteArray& line : table->split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            Socket socket;
            bool numeric = false;
            bool hex = false;
            if (columns.size() < 8 || !parseEndpoint(columns[1], socket.local, socket.localPort) ||
                !parseEndpoint(columns[2], socket.remote, socket.remotePort))
                continue;
            socket.state = columns[3].toInt(&hex, 16);
            socket.owner = columns[7].toUInt(&numeric);
            bool inode = false;
            if (columns.size() > 9 && columns[9].toULongLong(&inode) == 0 && inode)
                socket.held = false;
            if (numeric && hex)
                found.push_back(socket);
        }
    }
    return found;
}

bool sameAddress(const QHostAddress& one, const QHostAddress& other)
{
    return one.isEqual(other, QHostAddress::ConvertV4MappedToIPv4);
}

// Who takes connections to `addresses` at `port`, among `sockets`.
ListenerOwner ownerAmong(uint uid, const QList<QHostAddress>& addresses, quint16 port, const std::vector<Socket>& sockets)
{
    std::vector<const Socket*> listeners;
    for (const Socket& socket : sockets)
        if (socket.state == listening && socket.localPort == port)
            listeners.push_back(&socket);
    // The kernel hands a connection to a socket bound to its exact address before one bound to
    // an any-address, which the tables do not say is IPv6-only or not.
    bool owned = false;
    for (const QHostAddress& target : addresses) {
        const auto exact = [&](const Socket* listener) { return sameAddress(listener->local, target); };
        const bool exactOnes = std::any_of(listeners.begin(), listeners.end(), exact);
        for (const Socket* listener : listeners) {
            if (exactOnes ? !exact(listener) : !takes(listener->local, target))
                continue;
            if (listener->owner != uid)
                return ListenerOwner::anotherUser;
            owned = true;
        }
    }
    return owned ? ListenerOwner::thisUser : ListenerOwner::nobody;
}

bool isServerSideOf(const Socket& socket, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                    quint16 serverPort)
{
    return socket.localPort == serverPort && socket.remotePort == clientPort && sameAddress(socket.local, server) &&
           sameAddress(socket.remote, client);
}

// Who holds `socket`, the server side of a connection. Established and not yet taken from its
// listener's queue, or in its handshake, it is listed with the listener's owner. Closed, waiting
// out its time or let go by its process, nobody reads what reaches it.
ServerSide holderOf(const Socket& socket, uint uid)
{
    const bool open = socket.state == established || socket.state == synReceived;
    if (socket.state == timeWait || socket.state == closedState || (!open && !socket.held))
        return ServerSide::gone;
    return socket.owner == uid ? ServerSide::thisUser : ServerSide::anotherUser;
}

ServerSide serverSideAmong(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                           quint16 serverPort, const std::vector<Socket>& sockets)
{
    ServerSide side = ServerSide::gone;
    for (const Socket& socket : sockets) {
        if (!isServerSideOf(socket, client, clientPort, server, serverPort))
            continue;
        const ServerSide holder = holderOf(socket, uid);
        if (holder == ServerSide::anotherUser)
            return holder;
        if (holder == ServerSide::thisUser)
            side = holder;
    }
    return side;
}

std::mutex sourceMutex;
std::function<SocketTables()> tablesSource;

// The tables a test gave, if any.
bool hasGivenSockets()
{
    std::lock_guard lock(sourceMutex);
    return bool(tablesSource);
}

std::optional<std::vector<Socket>> givenSockets()
{
    std::function<SocketTables()> source;
    {
        std::lock_guard lock(sourceMutex);
        source = tablesSource;
    }
    if (!source)
        return std::nullopt;
    const SocketTables tables = source();
    return sockets(tables.tcp, tables.tcp6);
}

QByteArray readKernelTable(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Every TCP socket of the machine, from its text tables: slow with many sockets, so only where
// the diagnostics interface cannot answer.
std::vector<Socket> tableSockets()
{
    return sockets(readKernelTable("/proc/net/tcp"), readKernelTable("/proc/net/tcp6"));
}

// The kernel's socket-diagnostics interface (netlink): it filters in the kernel, so a question
// costs the same however many sockets the machine has.
namespace diagnostics {

enum class Answer { done, notFound, unavailable };

QHostAddress addressOf(quint8 family, const __be32 (&words)[4])
{
    if (family == AF_INET)
        return QHostAddress(qFromBigEndian<quint32>(&words[0]));
    return QHostAddress(reinterpret_cast<const quint8*>(words));
}

// The id of a socket: addresses in network order, as the kernel keeps them.
void putAddress(const QHostAddress& address, __be32 (&words)[4])
{
    if (address.protocol() == QAbstractSocket::IPv4Protocol) {
        words[0] = qToBigEndian<quint32>(address.toIPv4Address());
        return;
    }
    const Q_IPV6ADDR bytes = address.toIPv6Address();
    std::memcpy(words, bytes.c, sizeof bytes.c);
}

class NetlinkSocket {
public:
    NetlinkSocket() : descriptor_(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG)) {}
    ~NetlinkSocket()
    {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    NetlinkSocket(const NetlinkSocket&) = delete;
    NetlinkSocket& operator=(const NetlinkSocket&) = delete;

    // Asks about TCP sockets of `family` with `id`: the one socket it names, or with `dump` every
    // socket in `states` (for listeners, only those of the id's local port); each is handed to `take`,
    // with what its process has read when `withInfo`.
    Answer ask(quint8 family, const inet_diag_sockid& id, quint32 states, bool dump,
               const std::function<void(const Socket&)>& take, bool withInfo = false) const
    {
        if (descriptor_ < 0)
            return Answer::unavailable;
        struct {
            nlmsghdr header;
            inet_diag_req_v2 body;
        } request{};
        request.header.nlmsg_len = sizeof request;
        request.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
        request.header.nlmsg_flags = NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0);
        request.body.sdiag_family = family;
        request.body.sdiag_protocol = IPPROTO_TCP;
        request.body.idiag_states = states;
        request.body.idiag_ext = withInfo ? quint8(1U << (INET_DIAG_INFO - 1)) : quint8(0);
        request.body.id = id;
        sockaddr_nl kernel{};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(descriptor_, &request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) !=
            ssize_t(sizeof request))
            return Answer::unavailable;
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t got = ::recv(descriptor_, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return Answer::unavailable;
            int left = int(got);
            for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, left);
                 header = NLMSG_NEXT(header, left)) {
                if (header->nlmsg_type == NLMSG_DONE)
                    return Answer::done;
                if (header->nlmsg_type == NLMSG_ERROR) {
                    const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(header));
                    return error->error == -ENOENT ? Answer::notFound : Answer::unavailable;
                }
                if (header->nlmsg_type != SOCK_DIAG_BY_FAMILY || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg)))
                    continue;
                const auto* message = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
                Socket socket;
                socket.local = addressOf(message->idiag_family, message->id.idiag_src);
                socket.localPort = qFromBigEndian(message->id.idiag_sport);
                socket.remote = addressOf(message->idiag_family, message->id.idiag_dst);
                socket.remotePort = qFromBigEndian(message->id.idiag_dport);
                socket.state = message->idiag_state;
                socket.owner = message->idiag_uid;
                socket.held = message->idiag_inode != 0;
                if (withInfo)
                    socket.read = readBy(*header, *message);
                take(socket);
            }
            // A single socket's answer is one message, with no end marker.
            if (!dump)
                return Answer::done;
        }
    }

private:
    // Received less what waits in the socket's buffer, from the TCP figures that follow `message`.
    static std::optional<quint64> readBy(const nlmsghdr& header, const inet_diag_msg& message)
    {
        int left = int(header.nlmsg_len - NLMSG_LENGTH(sizeof message));
        for (auto* attribute = reinterpret_cast<const rtattr*>(&message + 1); RTA_OK(attribute, left);
             attribute = RTA_NEXT(attribute, left)) {
            constexpr std::size_t needed = offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received);
            if (attribute->rta_type != INET_DIAG_INFO || RTA_PAYLOAD(attribute) < needed)
                continue;
            quint64 received = 0;
            std::memcpy(&received, static_cast<const char*>(RTA_DATA(attribute)) + offsetof(tcp_info, tcpi_bytes_received),
                        sizeof received);
            return received - std::min<quint64>(received, message.idiag_rqueue);
        }
        return std::nullopt;
    }

    int descriptor_;
};

inet_diag_sockid noSocket()
{
    inet_diag_sockid id{};
    id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
    id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    return id;
}

// The listening sockets of `port`, of both families; none when the interface cannot answer.
std::optional<std::vector<Socket>> listenersAt(quint16 port)
{
    const NetlinkSocket netlink;
    std::vector<Socket> found;
    inet_diag_sockid id = noSocket();
    id.idiag_sport = qToBigEndian(port);
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        const Answer answer = netlink.ask(family, id, 1U << listening, true, [&](const Socket& socket) {
            if (socket.localPort == port)
                found.push_back(socket);
        });
        if (answer != Answer::done)
            return std::nullopt;
    }
    return found;
}

// The end of a connection at `local` whose other end is at `remote`, found by its four numbers
// and taken when `matches` holds; none when there is none, and the interface's failure when it
// cannot answer.
Answer socketAt(const QHostAddress& local, quint16 localPort, const QHostAddress& remote, quint16 remotePort,
                const std::function<bool(const Socket&)>& matches, std::optional<Socket>& found, bool withInfo = false,
                const NetlinkSocket* kept = nullptr)
{
    // A connection over IPv4 is listed as one, also when an IPv6 socket took it.
    bool localIsV4 = false;
    bool remoteIsV4 = false;
    const QHostAddress local4(local.toIPv4Address(&localIsV4));
    const QHostAddress remote4(remote.toIPv4Address(&remoteIsV4));
    const bool v4 = localIsV4 && remoteIsV4;
    inet_diag_sockid id = noSocket();
    putAddress(v4 ? local4 : local, id.idiag_src);
    putAddress(v4 ? remote4 : remote, id.idiag_dst);
    id.idiag_sport = qToBigEndian(localPort);
    id.idiag_dport = qToBigEndian(remotePort);
    std::optional<NetlinkSocket> own;
    const NetlinkSocket& netlink = kept ? *kept : own.emplace();
    const Answer answer = netlink.ask(v4 ? AF_INET : AF_INET6, id, ~0U, false, [&](const Socket& socket) {
        // The kernel answers with the port's listener when no connection has these numbers.
        if (matches(socket))
            found = socket;
    }, withInfo);
    if (answer == Answer::done && !found)
        return Answer::notFound;
    return answer;
}

// The socket at the server side of the connection from `client` to `server`.
Answer serverSideOf(const QHostAddress& client, quint16 clientPort, const QHostAddress& server, quint16 serverPort,
                    std::optional<Socket>& found)
{
    return socketAt(
        server, serverPort, client, clientPort,
        [&](const Socket& socket) { return isServerSideOf(socket, client, clientPort, server, serverPort); }, found);
}

} // namespace diagnostics

// The listening sockets of `port`.
std::vector<Socket> listenersAt(quint16 port)
{
    if (std::optional<std::vector<Socket>> given = givenSockets())
        return *given;
    if (std::optional<std::vector<Socket>> asked = diagnostics::listenersAt(port))
        return *asked;
    return tableSockets();
}

ServerSide serverSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                      quint16 serverPort)
{
    if (std::optional<std::vector<Socket>> given = givenSockets())
        return serverSideAmong(uid, client, clientPort, server, serverPort, *given);
    std::optional<Socket> found;
    switch (diagnostics::serverSideOf(client, clientPort, server, serverPort, found)) {
    case diagnostics::Answer::done:
        // Until its handshake completes the server side is the listener's, which the kernel
        // names only in its listing of the listener.
        if (found->state == synReceived) {
            switch (ownerAmong(uid, {server}, serverPort, listenersAt(serverPort))) {
            case ListenerOwner::thisUser:
                return ServerSide::thisUser;
            case ListenerOwner::anotherUser:
                return ServerSide::anotherUser;
            case ListenerOwner::nobody:
            case ListenerOwner::elsewhere:
                return ServerSide::gone;
            }
        }
        return holderOf(*found, uid);
    case diagnostics::Answer::notFound:
        // The interface says so also when its TCP part is missing; one that lists the port's
        // listeners has it, and then the server side is gone: closed or reset.
        if (diagnostics::listenersAt(serverPort))
            return ServerSide::gone;
        break;
    case diagnostics::Answer::unavailable:
        break;
    }
    // Only where the interface cannot answer: the whole tables.
    return serverSideAmong(uid, client, clientPort, server, serverPort, tableSockets());
}

// Says a refused port once for each time it stops being the user's.
bool judged(bool owned, const QUrl& url)
{
    static ConsoleLatch refused;
    const QString origin = originOf(url);
    if (owned) {
        refused.recover(origin);
        return true;
    }
    refused.fail(QStringLiteral("No service of this user listens at %1: nothing is sent there, and the service counts "
                                "as offline")
                     .arg(origin),
                 origin);
    NotificationCenter::defaultCenter().post(endpointRefusedNotification, nullptr, {{QStringLiteral("origin"), origin}});
    return false;
}

} // namespace

bool isAddressOfThisMachine(const QHostAddress& address)
{
    if (address.isNull())
        return false;
    const QHostAddress arrival = destination(address);
    if (const QList<QHostAddress>* another = anotherHostsAddresses.load(std::memory_order_acquire);
        another && std::any_of(another->begin(), another->end(),
                               [&](const QHostAddress& other) { return destination(other) == arrival; }))
        return false;
    if (arrival.isLoopback())
        return true;
    const QList<QHostAddress> own = QNetworkInterface::allAddresses();
    return std::any_of(own.begin(), own.end(), [&](const QHostAddress& one) { return destination(one) == arrival; });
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

ListenerOwner listenerOwner(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                            const QByteArray& tcp6)
{
    return ownerAmong(uid, addresses, port, sockets(tcp, tcp6));
}

bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6)
{
    return listenerOwner(uid, addresses, port, tcp, tcp6) == ListenerOwner::thisUser;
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
    return ownerAmong(::geteuid(), *arrivals, port, listenersAt(port));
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
    return owner != ListenerOwner::elsewhere && judged(owner == ListenerOwner::thisUser, url);
}

bool mayReach(const QUrl& url)
{
    const ListenerOwner owner = listenerOwnerAt(url);
    return owner == ListenerOwner::elsewhere || judged(owner == ListenerOwner::thisUser, url);
}

ConnectionUse mayUseConnection(const QAbstractSocket& connection, const QUrl& url, bool carriesCredentials)
{
    const QHostAddress peer = connection.peerAddress();
    const auto refused = [&] {
        judged(false, url);
        return ConnectionUse::refused;
    };
    // A connection ended before the socket asked its peer names none, as does one the client has
    // seen end since: nothing can go over it either way.
    if (peer.isNull())
        return ConnectionUse::closed;
    if (!isAddressOfThisMachine(peer))
        return carriesCredentials ? refused() : ConnectionUse::allowed;
    const ServerSide side = serverSide(::geteuid(), connection.localAddress(), connection.localPort(), peer,
                                       connection.peerPort());
    // Nobody's listener: the connection failed as any can.
    if (side == ServerSide::gone)
        return ConnectionUse::closed;
    return judged(side == ServerSide::thisUser, url) ? ConnectionUse::allowed : ConnectionUse::refused;
}

ServerSide connectionServerSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                                quint16 serverPort, const QByteArray& tcp, const QByteArray& tcp6)
{
    return serverSideAmong(uid, client, clientPort, server, serverPort, sockets(tcp, tcp6));
}

namespace {

// The four numbers of a connection this process accepted, as seen from its side.
struct Ends {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress peer;
    quint16 peerPort = 0;
};

Ends endsOf(const QAbstractSocket& accepted)
{
    return {accepted.localAddress(), accepted.localPort(), accepted.peerAddress(), accepted.peerPort()};
}

// Whether `socket` is the client side of `accepted`, a connection this process took.
bool isClientSideOf(const Socket& socket, const Ends& accepted)
{
    return socket.state != timeWait && socket.state != listening && socket.state != synReceived &&
           socket.localPort == accepted.peerPort && socket.remotePort == accepted.localPort &&
           sameAddress(socket.local, accepted.peer) && sameAddress(socket.remote, accepted.local);
}

// A side no process holds (closed by its process, or left waiting out its time, which the kernel
// lists with no owner) is nobody's.
std::optional<uint> ownerIfHeld(const Socket& socket)
{
    return socket.held ? std::optional(socket.owner) : std::nullopt;
}

diagnostics::Answer clientSideAt(const Ends& accepted, bool withInfo, std::optional<Socket>& found)
{
    return diagnostics::socketAt(
        accepted.peer, accepted.peerPort, accepted.local, accepted.localPort,
        [&](const Socket& socket) { return isClientSideOf(socket, accepted); }, found, withInfo);
}

std::optional<uint> clientSideOwnerOf(const Ends& accepted)
{
    const auto ownerAmong = [&](const std::vector<Socket>& sockets) -> std::optional<uint> {
        for (const Socket& socket : sockets)
            if (isClientSideOf(socket, accepted))
                return ownerIfHeld(socket);
        return std::nullopt;
    };
    if (std::optional<std::vector<Socket>> given = givenSockets())
        return ownerAmong(*given);
    std::optional<Socket> found;
    switch (clientSideAt(accepted, false, found)) {
    case diagnostics::Answer::done:
        return ownerIfHeld(*found);
    case diagnostics::Answer::notFound:
        // Not the tables: a flood of clients that leave at once would have each accept read them.
        return std::nullopt;
    case diagnostics::Answer::unavailable:
        break;
    }
    return ownerAmong(tableSockets());
}

std::optional<QHostAddress> addressOf(const sockaddr_storage& address, quint16& port)
{
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        port = ntohs(v4.sin_port);
        return QHostAddress(ntohl(v4.sin_addr.s_addr));
    }
    if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        port = ntohs(v6.sin6_port);
        return QHostAddress(v6.sin6_addr.s6_addr);
    }
    return std::nullopt;
}

} // namespace

std::optional<uint> clientSideOwner(const QAbstractSocket& accepted)
{
    return clientSideOwnerOf(endsOf(accepted));
}

std::optional<uint> clientSideOwner(int acceptedDescriptor)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(acceptedDescriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(acceptedDescriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return std::nullopt;
    return clientSideOwner(local, peer);
}

std::optional<uint> clientSideOwner(const sockaddr_storage& local, const sockaddr_storage& peer)
{
    Ends ends;
    const auto localAddress = addressOf(local, ends.localPort);
    const auto peerAddress = addressOf(peer, ends.peerPort);
    if (!localAddress || !peerAddress)
        return std::nullopt;
    ends.local = *localAddress;
    ends.peer = *peerAddress;
    if (!hasGivenSockets()) {
        // Asked for every connection of a flood: over one socket kept for the thread.
        thread_local const diagnostics::NetlinkSocket netlink;
        std::optional<Socket> found;
        switch (diagnostics::socketAt(
            ends.peer, ends.peerPort, ends.local, ends.localPort,
            [&](const Socket& socket) { return isClientSideOf(socket, ends); }, found, false, &netlink)) {
        case diagnostics::Answer::done:
            return ownerIfHeld(*found);
        case diagnostics::Answer::notFound:
            return std::nullopt;
        case diagnostics::Answer::unavailable:
            break;
        }
    }
    return clientSideOwnerOf(ends);
}

ClientSideRead clientSideRead(const QAbstractSocket& accepted)
{
    // Tables given by tests stand for a kernel without the interface: they count no reads.
    if (givenSockets())
        return {std::nullopt, false};
    std::optional<Socket> found;
    switch (clientSideAt(endsOf(accepted), true, found)) {
    case diagnostics::Answer::done:
        return {found->read, true};
    case diagnostics::Answer::notFound:
        return {std::nullopt, true};
    case diagnostics::Answer::unavailable:
        break;
    }
    return {std::nullopt, false};
}

void setSocketTablesSource(std::function<SocketTables()> source)
{
    std::lock_guard lock(sourceMutex);
    tablesSource = std::move(source);
}

} // namespace velora
