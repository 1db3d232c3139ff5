#include "SocketOwner.h"

#include "Error.h"

#include <QAbstractSocket>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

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

namespace {

using Answer = SocketLookup::Answer;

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

std::vector<KernelSocket> sockets(const QByteArray& tcp, const QByteArray& tcp6)
{
    std::vector<KernelSocket> found;
    for (const QByteArray* table : {&tcp, &tcp6}) {
        // Columns: slot, local address, remote address, state, queues, timer, retransmits, uid.
        for (const QByteArray& line : table->split('\n')) {
            const QList<QByteArray> columns = line.simplified().split(' ');
            KernelSocket socket;
            bool numeric = false;
            bool hex = false;
            if (columns.size() < 8 || !parseEndpoint(columns[1], socket.local, socket.localPort) ||
                !parseEndpoint(columns[2], socket.remote, socket.remotePort))
                continue;
            socket.state = columns[3].toInt(&hex, 16);
            socket.owner = columns[7].toUInt(&numeric);
            bool inode = false;
            if (columns.size() > 9) {
                socket.inode = columns[9].toULongLong(&inode);
                if (inode && socket.inode == 0)
                    socket.held = false;
            }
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
ListenerOwner ownerAmong(uint uid, const QList<QHostAddress>& addresses, quint16 port,
                         const std::vector<KernelSocket>& sockets)
{
    std::vector<const KernelSocket*> listeners;
    for (const KernelSocket& socket : sockets)
        if (socket.state == listening && socket.localPort == port)
            listeners.push_back(&socket);
    // The kernel hands a connection to a socket bound to its exact address before one bound to
    // an any-address, which the tables do not say is IPv6-only or not.
    bool owned = false;
    for (const QHostAddress& target : addresses) {
        const auto exact = [&](const KernelSocket* listener) { return sameAddress(listener->local, target); };
        const bool exactOnes = std::any_of(listeners.begin(), listeners.end(), exact);
        for (const KernelSocket* listener : listeners) {
            if (exactOnes ? !exact(listener) : !takes(listener->local, target))
                continue;
            if (listener->owner != uid)
                return ListenerOwner::anotherUser;
            owned = true;
        }
    }
    return owned ? ListenerOwner::thisUser : ListenerOwner::nobody;
}

bool isServerSideOf(const KernelSocket& socket, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                    quint16 serverPort)
{
    return socket.localPort == serverPort && socket.remotePort == clientPort && sameAddress(socket.local, server) &&
           sameAddress(socket.remote, client);
}

// Who holds `socket`, the server side of a connection. Established and not yet taken from its
// listener's queue, or in its handshake, it is listed with the listener's owner. Closed, waiting
// out its time or let go by its process, nobody reads what reaches it.
ServerSide holderOf(const KernelSocket& socket, uint uid)
{
    const bool open = socket.state == established || socket.state == synReceived;
    if (socket.state == timeWait || socket.state == closedState || (!open && !socket.held))
        return ServerSide::gone;
    return socket.owner == uid ? ServerSide::thisUser : ServerSide::anotherUser;
}

ServerSide serverSideAmong(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                           quint16 serverPort, const std::vector<KernelSocket>& sockets)
{
    ServerSide side = ServerSide::gone;
    for (const KernelSocket& socket : sockets) {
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

bool hasGivenSockets()
{
    std::lock_guard lock(sourceMutex);
    return bool(tablesSource);
}

// The tables a test gave, if any.
std::optional<std::vector<KernelSocket>> givenSockets()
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

std::optional<QByteArray> readKernelTable(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

// Every TCP socket of the machine, from its text tables: slow with many sockets, so only where
// the diagnostics interface cannot answer. None where the IPv4 table cannot be read; a kernel
// without IPv6 has no IPv6 table.
std::optional<std::vector<KernelSocket>> readableTableSockets()
{
    const std::optional<QByteArray> tcp = readKernelTable("/proc/net/tcp");
    if (!tcp)
        return std::nullopt;
    return sockets(*tcp, readKernelTable("/proc/net/tcp6").value_or(QByteArray()));
}

std::vector<KernelSocket> tableSockets()
{
    return readableTableSockets().value_or(std::vector<KernelSocket>());
}

// The kernel's socket-diagnostics interface (netlink): it filters in the kernel, so a question
// costs the same however many sockets the machine has.
namespace diagnostics {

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

    bool isOpen() const { return descriptor_ >= 0; }

    // Asks about TCP sockets of `family` with `id`: the one socket it names, or with `dump` every
    // socket in `states` (for listeners, only those of the id's local port); each is handed to `take`,
    // with what its process has read when `withInfo`.
    Answer ask(quint8 family, const inet_diag_sockid& id, quint32 states, bool dump,
               const std::function<void(const KernelSocket&)>& take, bool withInfo = false) const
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
                KernelSocket socket;
                socket.local = addressOf(message->idiag_family, message->id.idiag_src);
                socket.localPort = qFromBigEndian(message->id.idiag_sport);
                socket.remote = addressOf(message->idiag_family, message->id.idiag_dst);
                socket.remotePort = qFromBigEndian(message->id.idiag_dport);
                socket.state = message->idiag_state;
                socket.owner = message->idiag_uid;
                socket.held = message->idiag_inode != 0;
                socket.inode = message->idiag_inode;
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
std::optional<std::vector<KernelSocket>> listenersAt(quint16 port)
{
    const NetlinkSocket netlink;
    std::vector<KernelSocket> found;
    inet_diag_sockid id = noSocket();
    id.idiag_sport = qToBigEndian(port);
    for (const quint8 family : {quint8(AF_INET), quint8(AF_INET6)}) {
        const Answer answer = netlink.ask(family, id, 1U << listening, true, [&](const KernelSocket& socket) {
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
                const std::function<bool(const KernelSocket&)>& matches, std::optional<KernelSocket>& found,
                bool withInfo = false, const NetlinkSocket* kept = nullptr)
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
    const Answer answer = netlink.ask(v4 ? AF_INET : AF_INET6, id, ~0U, false, [&](const KernelSocket& socket) {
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
                    std::optional<KernelSocket>& found)
{
    return socketAt(
        server, serverPort, client, clientPort,
        [&](const KernelSocket& socket) { return isServerSideOf(socket, client, clientPort, server, serverPort); }, found);
}

} // namespace diagnostics

// The listening sockets of `port`.
std::vector<KernelSocket> listenersAt(quint16 port)
{
    if (std::optional<std::vector<KernelSocket>> given = givenSockets())
        return *given;
    if (std::optional<std::vector<KernelSocket>> asked = diagnostics::listenersAt(port))
        return *asked;
    return tableSockets();
}

ServerSide serverSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                      quint16 serverPort)
{
    if (std::optional<std::vector<KernelSocket>> given = givenSockets())
        return serverSideAmong(uid, client, clientPort, server, serverPort, *given);
    std::optional<KernelSocket> found;
    switch (diagnostics::serverSideOf(client, clientPort, server, serverPort, found)) {
    case Answer::done:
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
    case Answer::notFound:
        // The interface says so also when its TCP part is missing; one that lists the port's
        // listeners has it, and then the server side is gone: closed or reset.
        if (diagnostics::listenersAt(serverPort))
            return ServerSide::gone;
        break;
    case Answer::unavailable:
        break;
    }
    // Only where the interface cannot answer: the whole tables.
    return serverSideAmong(uid, client, clientPort, server, serverPort, tableSockets());
}

// Whether `socket` is the client side of `accepted`, a connection this process took.
bool isClientSideOf(const KernelSocket& socket, const AcceptedEnds& accepted)
{
    return socket.state != timeWait && socket.state != listening && socket.state != synReceived &&
           socket.localPort == accepted.peerPort && socket.remotePort == accepted.localPort &&
           sameAddress(socket.local, accepted.peer) && sameAddress(socket.remote, accepted.local);
}

// A side no process holds (closed by its process, or left waiting out its time, which the kernel
// lists with no owner) is nobody's.
std::optional<uint> ownerIfHeld(const KernelSocket& socket)
{
    return socket.held ? std::optional(socket.owner) : std::nullopt;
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

class KernelLookup final : public SocketLookup {
public:
    Answer socketAt(const QHostAddress& local, quint16 localPort, const QHostAddress& remote, quint16 remotePort,
                    const std::function<bool(const KernelSocket&)>& matches,
                    std::optional<KernelSocket>& found) const override
    {
        if (hasGivenSockets())
            return Answer::unavailable;
        // Asked for every connection of a flood: over one socket kept for the thread, opened anew
        // where it could not be.
        thread_local std::optional<diagnostics::NetlinkSocket> kept;
        if (!kept || !kept->isOpen())
            kept.emplace();
        return diagnostics::socketAt(local, localPort, remote, remotePort, matches, found, false, &*kept);
    }

    std::optional<std::vector<KernelSocket>> tables() const override
    {
        if (std::optional<std::vector<KernelSocket>> given = givenSockets())
            return given;
        return readableTableSockets();
    }
};

} // namespace

const SocketLookup& kernelSockets()
{
    static const KernelLookup kernel;
    return kernel;
}

AcceptedEnds AcceptedEnds::of(const QAbstractSocket& accepted)
{
    return {accepted.localAddress(), accepted.localPort(), accepted.peerAddress(), accepted.peerPort()};
}

std::optional<AcceptedEnds> AcceptedEnds::of(const sockaddr_storage& local, const sockaddr_storage& peer)
{
    AcceptedEnds ends;
    const auto localAddress = addressOf(local, ends.localPort);
    const auto peerAddress = addressOf(peer, ends.peerPort);
    if (!localAddress || !peerAddress)
        return std::nullopt;
    ends.local = *localAddress;
    ends.peer = *peerAddress;
    return ends;
}

std::optional<AcceptedEnds> AcceptedEnds::ofDescriptor(int descriptor)
{
    sockaddr_storage local{};
    sockaddr_storage peer{};
    socklen_t localSize = sizeof local;
    socklen_t peerSize = sizeof peer;
    if (::getsockname(descriptor, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
        ::getpeername(descriptor, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
        return std::nullopt;
    return of(local, peer);
}

ClientSideLookup::ClientSideLookup(const QHostAddress& address, quint16 port, uint owner, const SocketLookup& lookup)
    : lookup_(lookup)
{
    const auto isListener = [&](const KernelSocket& socket) {
        return socket.state == listening && socket.localPort == port && sameAddress(socket.local, address) &&
               socket.owner == owner;
    };
    // With no connection of these numbers the interface answers with the port's listener.
    const QHostAddress anywhere(address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress::AnyIPv6
                                                                                     : QHostAddress::AnyIPv4);
    std::optional<KernelSocket> found;
    const Answer asked = lookup_.socketAt(address, port, anywhere, 0, isListener, found);
    if (asked == Answer::done) {
        diagnostics_ = true;
        return;
    }
    const std::optional<std::vector<KernelSocket>> tables = lookup_.tables();
    if (tables && std::any_of(tables->begin(), tables->end(), isListener))
        return;
    const QString diagnostics = asked == Answer::notFound
                                    ? QStringLiteral("the kernel's socket diagnostics (netlink) list no TCP socket")
                                    : QStringLiteral("the kernel's socket diagnostics (netlink) cannot be asked");
    const QString read = tables ? QStringLiteral("/proc/net/tcp does not list this service's own socket")
                                : QStringLiteral("/proc/net/tcp cannot be read");
    throw Error(QStringLiteral("cannot tell which user made a connection: %1, and %2").arg(diagnostics, read));
}

std::optional<uint> ClientSideLookup::ownerOf(const AcceptedEnds& accepted) const
{
    const std::optional<KernelSocket> found = clientSideOf(accepted);
    return found ? ownerIfHeld(*found) : std::nullopt;
}

std::optional<KernelSocket> ClientSideLookup::clientSideOf(const AcceptedEnds& accepted) const
{
    const auto isClientSide = [&](const KernelSocket& socket) { return isClientSideOf(socket, accepted); };
    if (diagnostics_) {
        std::optional<KernelSocket> found;
        switch (lookup_.socketAt(accepted.peer, accepted.peerPort, accepted.local, accepted.localPort, isClientSide,
                                 found)) {
        case Answer::done:
            return found;
        case Answer::notFound:
            return std::nullopt;
        case Answer::unavailable:
            break;
        }
    }
    const std::optional<std::vector<KernelSocket>> tables = lookup_.tables();
    if (!tables)
        return std::nullopt;
    for (const KernelSocket& socket : *tables)
        if (isClientSide(socket))
            return socket;
    return std::nullopt;
}

ClientSideRead clientSideRead(const QAbstractSocket& accepted)
{
    // Tables given by tests stand for a kernel without the interface: they count no reads.
    if (hasGivenSockets())
        return {std::nullopt, false};
    const AcceptedEnds ends = AcceptedEnds::of(accepted);
    std::optional<KernelSocket> found;
    switch (diagnostics::socketAt(
        ends.peer, ends.peerPort, ends.local, ends.localPort,
        [&](const KernelSocket& socket) { return isClientSideOf(socket, ends); }, found, true)) {
    case Answer::done:
        return {found->read, true};
    case Answer::notFound:
        return {std::nullopt, true};
    case Answer::unavailable:
        break;
    }
    return {std::nullopt, false};
}

ListenerOwner listenerOwner(uint uid, const QList<QHostAddress>& addresses, quint16 port)
{
    return ownerAmong(uid, addresses, port, listenersAt(port));
}

ServerSide connectionServerSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                                quint16 serverPort)
{
    return serverSide(uid, client, clientPort, server, serverPort);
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

ServerSide connectionServerSide(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                                quint16 serverPort, const QByteArray& tcp, const QByteArray& tcp6)
{
    return serverSideAmong(uid, client, clientPort, server, serverPort, sockets(tcp, tcp6));
}

void setSocketTablesSource(std::function<SocketTables()> source)
{
    std::lock_guard lock(sourceMutex);
    tablesSource = std::move(source);
}

} // namespace velora
