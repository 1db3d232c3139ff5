#include "EndpointPolicy.h"

#include "ConsoleLatch.h"

#include <QAbstractSocket>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <unistd.h>

namespace velora {

namespace {

bool isLocalhost(const QString& host)
{
    return host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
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

QByteArray readKernelTable(const char* path)
{
    QFile file{QString::fromLatin1(path)};
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::mutex sourceMutex;
std::function<SocketTables()> tablesSource;

SocketTables socketTables()
{
    std::function<SocketTables()> source;
    {
        std::lock_guard lock(sourceMutex);
        source = tablesSource;
    }
    if (source)
        return source();
    return {readKernelTable("/proc/net/tcp"), readKernelTable("/proc/net/tcp6")};
}

// One socket of the tables.
struct Socket {
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    QByteArray state;
    uint owner = 0;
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
            if (columns.size() < 8 || !parseEndpoint(columns[1], socket.local, socket.localPort) ||
                !parseEndpoint(columns[2], socket.remote, socket.remotePort))
                continue;
            socket.state = columns[3];
            socket.owner = columns[7].toUInt(&numeric);
            if (numeric)
                found.push_back(socket);
        }
    }
    return found;
}

bool sameAddress(const QHostAddress& one, const QHostAddress& other)
{
    return one.isEqual(other, QHostAddress::ConvertV4MappedToIPv4);
}

QString originOf(const QUrl& url)
{
    return url.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo |
                        QUrl::StripTrailingSlash)
        .toString();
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
    refused.fail(QStringLiteral("No service of this user listens at %1: the account token is not sent there").arg(origin), origin);
    return false;
}

// The addresses `url`'s host names; none when it is not a loopback address of this machine.
QList<QHostAddress> loopbackAddresses(const QUrl& url)
{
    if (isLocalhost(url.host()))
        return {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6)};
    const QHostAddress address(url.host());
    if (address.isLoopback())
        return {address};
    return {};
}

} // namespace

bool isSecureOrLocal(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    const QString host = url.host();
    const bool loopback = isLocalhost(host) || QHostAddress(host).isLoopback();
    return url.scheme() == QLatin1String("http") && loopback;
}

ListenerOwner listenerOwner(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                            const QByteArray& tcp6)
{
    struct Listener {
        QHostAddress bound;
        uint owner = 0;
    };
    std::vector<Listener> listeners;
    for (const Socket& socket : sockets(tcp, tcp6))
        if (socket.state == "0A" && socket.localPort == port)
            listeners.push_back({socket.local, socket.owner});
    // The kernel hands a connection to a socket bound to its exact address before one bound to
    // an any-address, which the tables do not say is IPv6-only or not.
    bool owned = false;
    for (const QHostAddress& target : addresses) {
        const auto exact = [&](const Listener& listener) { return sameAddress(listener.bound, target); };
        const bool exactOnes = std::any_of(listeners.begin(), listeners.end(), exact);
        for (const Listener& listener : listeners) {
            if (exactOnes ? !exact(listener) : !takes(listener.bound, target))
                continue;
            if (listener.owner != uid)
                return ListenerOwner::anotherUser;
            owned = true;
        }
    }
    return owned ? ListenerOwner::thisUser : ListenerOwner::nobody;
}

bool isListenerOwnedBy(uint uid, const QList<QHostAddress>& addresses, quint16 port, const QByteArray& tcp,
                       const QByteArray& tcp6)
{
    return listenerOwner(uid, addresses, port, tcp, tcp6) == ListenerOwner::thisUser;
}

ListenerOwner listenerOwnerAt(const QUrl& url)
{
    if (!url.isValid() || url.scheme() != QLatin1String("http"))
        return ListenerOwner::elsewhere;
    const QList<QHostAddress> addresses = loopbackAddresses(url);
    if (addresses.isEmpty())
        return ListenerOwner::elsewhere;
    const SocketTables tables = socketTables();
    return listenerOwner(::geteuid(), addresses, quint16(url.port(80)), tables.tcp, tables.tcp6);
}

bool mayCarryCredentials(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    const QList<QHostAddress> addresses = loopbackAddresses(url);
    if (addresses.isEmpty())
        return false;
    const SocketTables tables = socketTables();
    return judged(isListenerOwnedBy(::geteuid(), addresses, quint16(url.port(80)), tables.tcp, tables.tcp6), url);
}

bool mayCarryCredentialsOver(const QAbstractSocket& connection, const QUrl& url)
{
    if (!connection.peerAddress().isLoopback())
        return judged(false, url);
    const SocketTables tables = socketTables();
    return judged(isConnectionServedBy(::geteuid(), connection.localAddress(), connection.localPort(),
                                       connection.peerAddress(), connection.peerPort(), tables.tcp, tables.tcp6),
                  url);
}

bool isConnectionServedBy(uint uid, const QHostAddress& client, quint16 clientPort, const QHostAddress& server,
                          quint16 serverPort, const QByteArray& tcp, const QByteArray& tcp6)
{
    bool served = false;
    for (const Socket& socket : sockets(tcp, tcp6)) {
        // Established, or its handshake not yet complete (listed with the listener's owner).
        if ((socket.state != "01" && socket.state != "03") || socket.localPort != serverPort ||
            socket.remotePort != clientPort || !sameAddress(socket.local, server) || !sameAddress(socket.remote, client))
            continue;
        if (socket.owner != uid)
            return false;
        served = true;
    }
    return served;
}

void setSocketTablesSource(std::function<SocketTables()> source)
{
    std::lock_guard lock(sourceMutex);
    tablesSource = std::move(source);
}

} // namespace velora
