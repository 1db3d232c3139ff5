#include "foundation/ConnectionGate.h"

#include "foundation/EndpointPolicy.h"
#include "support/ForeignListener.h"

#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velora;

namespace {

// Asks the gate, as the web engine does, to connect `host`:`port`; its reply code, or -1 when
// the gate answered nothing.
int connectThroughGate(QTcpSocket& socket, const QByteArray& host, quint16 port)
{
    socket.connectToHost(QHostAddress::LocalHost, ConnectionGate::shared().port());
    if (!socket.waitForConnected(20000))
        return -1;
    socket.write(QByteArray::fromHex("050100"));
    QByteArray answer;
    while (answer.size() < 2 && socket.waitForReadyRead(20000))
        answer += socket.read(2 - answer.size());
    if (answer != QByteArray::fromHex("0500"))
        return -1;
    QByteArray request = QByteArray::fromHex("05010003") + char(host.size()) + host;
    request += char(port >> 8);
    request += char(port & 0xff);
    socket.write(request);
    answer.clear();
    while (answer.size() < 10 && socket.waitForReadyRead(20000))
        answer += socket.read(10 - answer.size());
    return answer.size() == 10 ? int(answer[1]) : -1;
}

// In a forked child, as `uid` when given: connects to the gate, sends a greeting and tells how
// many bytes came back, or -errno (-ECONNRESET or -EPIPE for a reset). System calls only.
int answeredToAnotherProcess(std::optional<uid_t> uid)
{
    int result[2];
    if (::pipe(result) != 0)
        return -1000;
    const quint16 port = ConnectionGate::shared().port();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(result[0]);
        int outcome = -1000;
        const int socket = (!uid || test::becomeForeignUser(*uid)) ? ::socket(AF_INET, SOCK_STREAM, 0) : -1;
        sockaddr_in gate{};
        gate.sin_family = AF_INET;
        gate.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        gate.sin_port = htons(port);
        if (socket >= 0 && ::connect(socket, reinterpret_cast<sockaddr*>(&gate), sizeof gate) == 0) {
            // The reset may come before the greeting is sent.
            char answer[16];
            const ssize_t got = ::send(socket, "\x05\x01\x00", 3, MSG_NOSIGNAL) == 3 ? ::read(socket, answer, sizeof answer) : -1;
            outcome = got >= 0 ? int(got) : -errno;
        }
        (void)!::write(result[1], &outcome, sizeof outcome);
        ::_exit(0);
    }
    ::close(result[1]);
    int outcome = -1000;
    if (child < 0 || ::read(result[0], &outcome, sizeof outcome) != sizeof outcome)
        outcome = -1000;
    ::close(result[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return outcome;
}

} // namespace

// The gate serves this process alone: another process's connection, of this user or another,
// is reset before the gate reads a byte of it, so its greeting gets no answer.
TEST(ConnectionGate, AConnectionOfAnotherProcessIsResetUnanswered)
{
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), 0);
    ASSERT_NE(ConnectionGate::shared().port(), 0);
    const auto reset = ::testing::AnyOf(-ECONNRESET, -EPIPE);
    EXPECT_THAT(answeredToAnotherProcess(std::nullopt), reset) << "a process of this user";
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can connect as another user here";
    EXPECT_THAT(answeredToAnotherProcess(test::otherUser(2)), reset) << "a process of another user";
}

// This process's requests to the site's own port of this computer: the gate connects and relays
// both ways, by name as by address; while another user holds that port it connects nothing and
// refuses.
TEST(ConnectionGate, RelaysToTheSitesPortOnlyWhileThisUserHoldsIt)
{
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost, 0));
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), own.serverPort());
    for (const QByteArray& host : {QByteArray("127.0.0.1"), QByteArray("localhost")}) {
        SCOPED_TRACE(host.toStdString());
        QTcpSocket client;
        ASSERT_EQ(connectThroughGate(client, host, own.serverPort()), 0);
        ASSERT_TRUE(own.waitForNewConnection(20000));
        QTcpSocket* served = own.nextPendingConnection();
        client.write("asked");
        ASSERT_TRUE(client.waitForBytesWritten(20000));
        ASSERT_TRUE(served->waitForReadyRead(20000));
        EXPECT_EQ(served->readAll(), "asked");
        served->write("answered");
        ASSERT_TRUE(served->waitForBytesWritten(20000));
        ASSERT_TRUE(client.waitForReadyRead(20000));
        EXPECT_EQ(client.readAll(), "answered");
        delete served;
    }

    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), foreign.port());
    QTcpSocket client;
    EXPECT_EQ(connectThroughGate(client, "127.0.0.1", foreign.port()), 2) << "not refused as not allowed";
    EXPECT_EQ(foreign.connections(), 0);
}

// Any port of this computer but the site's is refused, this user's own included, at every address
// of this computer; the gate answers before it connects, so a relayed row would show 0.
TEST(ConnectionGate, RefusesEveryOtherPortOfThisComputer)
{
    QTcpServer site;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), site.serverPort());
    QTcpServer other;
    ASSERT_TRUE(other.listen(QHostAddress::AnyIPv4, 0));
    QList<QByteArray> hosts = {"127.0.0.1", "localhost", "::1"};
    for (const QHostAddress& address : QNetworkInterface::allAddresses())
        if (!address.isLoopback() && address.protocol() == QAbstractSocket::IPv4Protocol)
            hosts << address.toString().toUtf8();
    for (const QByteArray& host : hosts) {
        SCOPED_TRACE(host.toStdString());
        QTcpSocket client;
        EXPECT_EQ(connectThroughGate(client, host, other.serverPort()), 2) << "this user's other port not refused";
    }
    EXPECT_FALSE(other.waitForNewConnection(0));
}

// Another host of this computer's network is refused, whoever listens there, unless it is the
// site's own host and port. An address of this machine's interface stands for that host.
TEST(ConnectionGate, RefusesAnotherHostOfThisComputersNetworkButTheSite)
{
    QHostAddress neighbour;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        for (const QNetworkAddressEntry& entry : interface.addressEntries())
            if (!interface.flags().testFlag(QNetworkInterface::IsLoopBack) &&
                entry.ip().protocol() == QAbstractSocket::IPv4Protocol && entry.prefixLength() < 32)
                neighbour = entry.ip();
    if (neighbour.isNull())
        GTEST_SKIP() << "no interface here but loopback has a network of IPv4 addresses";
    QTcpServer listener;
    ASSERT_TRUE(listener.listen(neighbour, 0));
    setAddressesOfAnotherHost({neighbour});
    const auto restore = qScopeGuard([] { setAddressesOfAnotherHost({}); });
    const QByteArray host = neighbour.toString().toUtf8();

    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), listener.serverPort());
    QTcpSocket refused;
    EXPECT_EQ(connectThroughGate(refused, host, listener.serverPort()), 2) << "a host of this network not refused";
    EXPECT_FALSE(listener.waitForNewConnection(0));

    ConnectionGate::shared().open(neighbour.toString(), listener.serverPort());
    QTcpSocket allowed;
    EXPECT_EQ(connectThroughGate(allowed, host, listener.serverPort()), 0) << "the site on this network not relayed";
    EXPECT_TRUE(listener.waitForNewConnection(20000));
}
