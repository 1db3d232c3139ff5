/*
 * A forked child switches to another user, binds a socket and answers HTTP requests in a poll
 * loop, while the parent object talks to it over four pipes. The child reports its port once on
 * the ready pipe, copies request bytes to heads and writes one byte to accepts for each connection
 * it takes. The parent sends a byte on control to end the listening, and closing that pipe ends
 * the child. The rest finds this machine's interface addresses, works out where its host name
 * leads and swaps the program's name resolver for a while.
 */
#include "ForeignListener.h"

#include "foundation/EndpointPolicy.h"

#include <QHostInfo>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velora::test {

namespace {

// Runs in the forked child of a threaded process: system calls only, no allocation.
[[noreturn]] void serve(int ready, int heads, int control, int accepts, bool keepsAlive, sockaddr_storage address)
{
    // Stays 0 when one of the steps below fails; the 0 is still written, so the waiting parent
    // learns of the failure.
    quint16 port = 0;
    int listener = -1;
    const int family = address.ss_family;
    // bind() needs the size that belongs to the family; getsockname() then overwrites the address,
    // which is how a requested port of 0 turns into the one the kernel chose.
    socklen_t length = family == AF_INET6 ? sizeof(sockaddr_in6) : sizeof(sockaddr_in);
    const int reuse = 1;
    const int dualStack = 0;
    // The socket is made after the change of user: the kernel's table shows its maker. Reusable,
    // so another may bind the port while connections of this one are still open.
    if (becomeForeignUser() && (listener = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0)) >= 0 &&
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse) == 0 &&
        (family != AF_INET6 || ::setsockopt(listener, IPPROTO_IPV6, IPV6_V6ONLY, &dualStack, sizeof dualStack) == 0) &&
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), length) == 0 && ::listen(listener, 8) == 0 &&
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&address)->sin6_port
                                        : reinterpret_cast<sockaddr_in*>(&address)->sin_port);
    // Set after the change of user, which clears it; the child goes with the test.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    (void)!::write(ready, &port, sizeof port);
    if (port == 0)
        ::_exit(1);
    static const char closing[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n"
                                  "Connection: close\r\n\r\n[]";
    static const char kept[] = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 2\r\n\r\n[]";
    constexpr int maxConnections = 16;
    // The listener, the control pipe, then the connections; a negative descriptor is skipped.
    pollfd watched[2 + maxConnections];
    watched[0] = {listener, POLLIN, 0};
    watched[1] = {control, POLLIN, 0};
    for (int i = 2; i < 2 + maxConnections; ++i)
        watched[i] = {-1, POLLIN, 0};
    for (;;) {
        if (::poll(watched, 2 + maxConnections, -1) < 0)
            continue;
        // A read of 0 means the parent's end is closed, so the child leaves. Otherwise the byte is
        // echoed only after the close, as stopListening() takes the echo for proof that the port
        // is let go.
        if (watched[1].revents) {
            char command = 0;
            if (::read(control, &command, 1) <= 0)
                ::_exit(0);
            ::close(watched[0].fd);
            watched[0].fd = -1;
            (void)!::write(ready, &command, 1);
        }
        if (watched[0].fd >= 0 && (watched[0].revents & POLLIN)) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection >= 0)
                (void)!::write(accepts, "c", 1);
            for (int i = 2; connection >= 0 && i < 2 + maxConnections; ++i)
                if (watched[i].fd < 0) {
                    watched[i].fd = connection;
                    break;
                }
        }
        // poll() clears revents of skipped entries, so a connection stored just above is passed
        // over here and read in a later round, when it has data. Reading it now could block the
        // whole loop.
        for (int i = 2; i < 2 + maxConnections; ++i) {
            if (watched[i].fd < 0 || !watched[i].revents)
                continue;
            char bytes[16384];
            const ssize_t got = ::read(watched[i].fd, bytes, sizeof bytes);
            if (got <= 0) {
                ::close(watched[i].fd);
                watched[i].fd = -1;
                continue;
            }
            (void)!::write(heads, bytes, size_t(got));
            // Bodiless requests, each whole in one read: one answer for each head.
            const char* end = bytes + got;
            // Two heads in one read, with keepsAlive, get two answers: each match is stepped over
            // by its 4 bytes and the search goes on. Without keepsAlive the first answer closes
            // the connection, so the loop has to stop there.
            for (const char* at = bytes; (at = static_cast<const char*>(::memmem(at, size_t(end - at), "\r\n\r\n", 4)));
                 at += 4) {
                if (!keepsAlive) {
                    (void)!::write(watched[i].fd, closing, sizeof closing - 1);
                    ::close(watched[i].fd);
                    watched[i].fd = -1;
                    break;
                }
                (void)!::write(watched[i].fd, kept, sizeof kept - 1);
            }
        }
    }
}

} // namespace

bool becomeForeignUser(uid_t uid)
{
    // The order matters: once setuid() has given up root, the groups can no longer be changed. The
    // first failure stops the chain, possibly with the groups already dropped.
    return ::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0;
}

bool ForeignListener::possible()
{
    return ::geteuid() == 0;
}

ForeignListener::ForeignListener(bool keepsAlive, quint16 port, const QHostAddress& address)
{
    // Made ahead of the fork: the child allocates nothing.
    sockaddr_storage bound{};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* v6 = reinterpret_cast<sockaddr_in6*>(&bound);
        v6->sin6_family = AF_INET6;
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // These bytes are in network order already, unlike the IPv4 address below, which comes as
        // a host-order number and needs htonl().
        std::memcpy(&v6->sin6_addr, bytes.c, sizeof bytes.c);
        v6->sin6_port = htons(port);
    } else {
        auto* v4 = reinterpret_cast<sockaddr_in*>(&bound);
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(address.toIPv4Address());
        v4->sin_port = htons(port);
    }
    int pipes[4][2];
    int made = 0;
    while (made < 4 && ::pipe2(pipes[made], O_CLOEXEC) == 0)
        ++made;
    // Only the pairs that were made are closed. The members keep their initial values, so port()
    // is 0 and the destructor finds nothing to end or close.
    if (made < 4) {
        for (int i = 0; i < made; ++i) {
            ::close(pipes[i][0]);
            ::close(pipes[i][1]);
        }
        return;
    }
    int* ready = pipes[0];
    int* heads = pipes[1];
    int* control = pipes[2];
    int* accepts = pipes[3];
    child_ = ::fork();
    if (child_ == 0) {
        ::close(ready[0]);
        ::close(heads[0]);
        ::close(control[1]);
        ::close(accepts[0]);
        // Never returns, so everything below runs in the parent alone.
        serve(ready[1], heads[1], control[0], accepts[1], keepsAlive, bound);
    }
    ::close(ready[1]);
    ::close(heads[1]);
    ::close(control[0]);
    ::close(accepts[1]);
    heads_ = heads[0];
    control_ = control[1];
    ready_ = ready[0];
    accepts_ = accepts[0];
    ::fcntl(heads_, F_SETFL, O_NONBLOCK);
    ::fcntl(accepts_, F_SETFL, O_NONBLOCK);
    // This read blocks until the child reports. As the parent has closed its own write end, a
    // child that dies first ends the read with 0 bytes instead of leaving it waiting. After a
    // failed fork nothing is read and the port stays 0.
    if (child_ > 0 && ::read(ready_, &port_, sizeof port_) != sizeof port_)
        port_ = 0;
}

ForeignListener::~ForeignListener()
{
    // The check is needed: kill() with -1 would signal every process the caller may signal.
    // Waiting afterwards leaves no zombie behind.
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    for (const int descriptor : {heads_, control_, ready_, accepts_})
        if (descriptor >= 0)
            ::close(descriptor);
}

QByteArray ForeignListener::received()
{
    QByteArray text;
    char buffer[4096];
    ssize_t got = 0;
    // The pipe is non-blocking: once it is empty, read() gives -1 and the loop ends, so a call
    // with nothing new returns an empty array.
    while ((got = ::read(heads_, buffer, sizeof buffer)) > 0)
        text.append(buffer, got);
    return text;
}

int ForeignListener::connections()
{
    char buffer[64];
    ssize_t got = 0;
    // Each byte stands for one connection, so the bytes read are added to a running total: 2
    // earlier and 3 new ones give 5.
    while ((got = ::read(accepts_, buffer, sizeof buffer)) > 0)
        connections_ += int(got);
    return connections_;
}

void ForeignListener::stopListening()
{
    char done = 0;
    // Blocks until the child has echoed the byte. Without a child the write fails on descriptor -1
    // and there is no wait.
    if (::write(control_, "x", 1) == 1)
        (void)!::read(ready_, &done, 1);
}

namespace {

// The addresses of this machine's interfaces, both families, as the kernel lists them.
QList<QHostAddress> interfaceAddresses()
{
    QList<QHostAddress> found;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return found;
    // An interface may be listed without an address, hence the null check.
    for (const ifaddrs* one = interfaces; one; one = one->ifa_next)
        if (one->ifa_addr && (one->ifa_addr->sa_family == AF_INET || one->ifa_addr->sa_family == AF_INET6))
            found.append(QHostAddress(one->ifa_addr));
    ::freeifaddrs(interfaces);
    return found;
}

} // namespace

std::optional<QHostAddress> addressOutsideLoopback()
{
    for (const QHostAddress& address : interfaceAddresses())
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    return std::nullopt;
}

HostName hostName()
{
    HostName host;
    host.name = QHostInfo::localHostName();
    host.addresses = QHostInfo::fromName(host.name).addresses();
    if (host.addresses.isEmpty())
        return host;
    const QList<QHostAddress> own = interfaceAddresses();
    host.reach = HostName::Reach::elsewhere;
    for (const QHostAddress& address : host.addresses) {
        bool ipv4 = false;
        const QHostAddress plain = QHostAddress(address.toIPv4Address(&ipv4));
        const QHostAddress arrival = ipv4 ? plain : address;
        const bool ofThisMachine =
            arrival.isLoopback() || std::any_of(own.begin(), own.end(), [&](const QHostAddress& one) {
                return one.isEqual(arrival, QHostAddress::ConvertV4MappedToIPv4);
            });
        if (ofThisMachine && ipv4)
            host.reach = HostName::Reach::ipv4OfThisMachine;
        else if (ofThisMachine && host.reach == HostName::Reach::elsewhere)
            host.reach = HostName::Reach::ipv6OfThisMachine;
    }
    return host;
}

std::string HostName::described() const
{
    if (addresses.isEmpty())
        return name.toStdString() + " does not resolve here";
    QStringList texts;
    for (const QHostAddress& address : addresses)
        texts.append(address.toString());
    return (name + QStringLiteral(" resolves to ") + texts.join(QStringLiteral(", "))).toStdString();
}

QString loopbackRefusal(quint16 port)
{
    return QStringLiteral("No service of this user listens at http://127.0.0.1:%1: nothing is sent there, and the "
                          "service counts as offline")
        .arg(port);
}

ReservedNamesAnswered::ReservedNamesAnswered()
{
    setNameResolver([](const QString& name) {
        // The dot keeps whole labels apart: "api.test" matches by its ending and "latest" does
        // not. Adding 1 skips the dot, so the bare name "test" matches too.
        for (const char* reserved : {".example", ".test", ".invalid"})
            if (name.endsWith(QLatin1String(reserved)) || name == QLatin1String(reserved + 1))
                return QList<QHostAddress>();
        return QHostInfo::fromName(name).addresses();
    });
}

ReservedNamesAnswered::~ReservedNamesAnswered()
{
    // The resolver in place before the constructor ran is not saved, so an empty one is set here
    // rather than the earlier one.
    setNameResolver({});
}

} // namespace velora::test
