#include "foundation/ConnectionGate.h"

#include "foundation/EndpointPolicy.h"
#include "foundation/SocketOwner.h"
#include "support/ConnectionFlood.h"
#include "support/ForeignListener.h"
#include "support/Localhost.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkInterface>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtEndian>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <thread>
#include <vector>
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
// The names of this computer asked by name as well as by address.
QList<QByteArray> thisComputer(QList<QByteArray> addresses)
{
    if (test::localhostResolves())
        addresses.insert(1, "localhost");
    return addresses;
}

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
    for (const QByteArray& host : thisComputer({"127.0.0.1"})) {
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
    QList<QByteArray> hosts = thisComputer({"127.0.0.1", "::1"});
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

namespace {

// This machine as the rule reads it in the table below: loopback, one interface on 192.0.2.0/24
// and one on 2001:db8::/64.
ThisMachine tableMachine()
{
    ThisMachine machine;
    machine.addresses = {QHostAddress("127.0.0.1"), QHostAddress("::1"), QHostAddress("192.0.2.2"),
                         QHostAddress("2001:db8::2")};
    for (const auto& [address, prefix] : {std::pair{"192.0.2.2", 24}, std::pair{"2001:db8::2", 64}}) {
        QNetworkAddressEntry entry;
        entry.setIp(QHostAddress(QString::fromLatin1(address)));
        entry.setPrefixLength(prefix);
        machine.networks << entry;
    }
    return machine;
}

} // namespace

// The gate's rule, of the address it would connect, the host and port the engine asked for, the
// site and who listens there: on this computer only the site's port while this user listens
// there, in its network only the site itself, elsewhere anything.
TEST(ConnectionGateRule, AllowsThisComputerOnlyAtTheSitesPortWhileThisUserListensAndItsNetworkOnlyTheSite)
{
    struct Row {
        const char* address;
        const char* asked;
        quint16 port;
        const char* siteHost;
        quint16 sitePort;
        // Allowed with this user's listener; `listened` says whether another's, or none, is refused.
        bool allowed;
        bool listened;
    };
    const Row rows[] = {
        // Loopback in every spelling, asked by the site's address or any other name of this computer.
        {"127.0.0.1", "127.0.0.1", 8470, "127.0.0.1", 8470, true, true},
        {"127.0.0.2", "127.0.0.2", 8470, "127.0.0.1", 8470, true, true},
        {"127.255.255.254", "localhost", 8470, "127.0.0.1", 8470, true, true},
        {"::1", "::1", 8470, "127.0.0.1", 8470, true, true},
        {"0:0:0:0:0:0:0:1", "[0:0:0:0:0:0:0:1]", 8470, "127.0.0.1", 8470, true, true},
        {"::ffff:127.0.0.1", "::ffff:127.0.0.1", 8470, "127.0.0.1", 8470, true, true},
        {"0.0.0.0", "0.0.0.0", 8470, "127.0.0.1", 8470, true, true},
        {"::", "::", 8470, "127.0.0.1", 8470, true, true},
        {"::ffff:0.0.0.0", "::ffff:0.0.0.0", 8470, "127.0.0.1", 8470, true, true},
        {"127.0.0.1", "LOCALHOST", 8470, "localhost", 8470, true, true},
        {"::1", "sub.localhost.", 8470, "localhost.", 8470, true, true},
        // Any other port of this computer, whoever listens.
        {"127.0.0.1", "127.0.0.1", 8471, "127.0.0.1", 8470, false, true},
        {"::1", "localhost", 22, "localhost", 8470, false, true},
        {"0.0.0.0", "0.0.0.0", 8471, "127.0.0.1", 8470, false, true},
        {"127.0.0.1", "127.0.0.1", 0, "127.0.0.1", 0, false, true},
        // This computer's interface addresses, plain and mapped.
        {"192.0.2.2", "192.0.2.2", 8470, "127.0.0.1", 8470, true, true},
        {"::ffff:192.0.2.2", "::ffff:192.0.2.2", 8470, "127.0.0.1", 8470, true, true},
        {"2001:db8::2", "2001:db8::2", 8470, "localhost", 8470, true, true},
        {"192.0.2.2", "192.0.2.2", 8471, "127.0.0.1", 8470, false, true},
        // A site named by a name the resolver answers is this computer's only when asked by that name.
        {"127.0.0.1", "catalogue.example", 8470, "catalogue.example", 8470, true, true},
        {"127.0.0.1", "127.0.0.1", 8470, "catalogue.example", 8470, false, true},
        {"127.0.0.1", "rebound.example", 8470, "catalogue.example", 8470, false, true},
        // A host of this computer's network: only the site's own host and port.
        {"192.0.2.7", "192.0.2.7", 8470, "127.0.0.1", 8470, false, false},
        {"192.0.2.7", "192.0.2.7", 8470, "192.0.2.7", 8470, true, false},
        {"192.0.2.7", "192.0.2.7", 8471, "192.0.2.7", 8470, false, false},
        {"192.0.2.7", "nas.example", 8470, "nas.example", 8470, true, false},
        {"192.0.2.7", "rebound.example", 8470, "nas.example", 8470, false, false},
        {"::ffff:192.0.2.200", "::ffff:192.0.2.200", 80, "127.0.0.1", 8470, false, false},
        {"2001:db8::99", "2001:db8::99", 443, "127.0.0.1", 8470, false, false},
        // Other hosts: anything.
        {"198.51.100.1", "198.51.100.1", 80, "127.0.0.1", 8470, true, false},
        {"2001:db8:1::1", "far.example", 443, "127.0.0.1", 8470, true, false},
        {"203.0.113.9", "203.0.113.9", 8470, "192.0.2.7", 8470, true, false},
    };
    const ThisMachine machine = tableMachine();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.address) + " asked as " + row.asked + ":" + std::to_string(row.port) + ", site " +
                     row.siteHost + ":" + std::to_string(row.sitePort));
        const QHostAddress address{QString::fromLatin1(row.address)};
        ASSERT_FALSE(address.isNull());
        const PagesSite site{QString::fromLatin1(row.siteHost), row.sitePort};
        const QString asked = QString::fromLatin1(row.asked);
        EXPECT_EQ(gateAllows(address, asked, row.port, site, ListenerOwner::thisUser, machine), row.allowed);
        for (const ListenerOwner other : {ListenerOwner::anotherUser, ListenerOwner::nobody, ListenerOwner::elsewhere})
            EXPECT_EQ(gateAllows(address, asked, row.port, site, other, machine), row.allowed && !row.listened)
                << "listener " << int(other);
    }
    // An address tests have stand for another computer is no longer this one's.
    ThisMachine elsewhere = machine;
    elsewhere.anotherHost = {QHostAddress("192.0.2.2")};
    EXPECT_FALSE(gateAllows(QHostAddress("192.0.2.2"), "192.0.2.2", 8470, {"127.0.0.1", 8470}, ListenerOwner::thisUser,
                            elsewhere));
    EXPECT_TRUE(gateAllows(QHostAddress("192.0.2.2"), "192.0.2.2", 8470, {"192.0.2.2", 8470}, ListenerOwner::anotherUser,
                           elsewhere));
}

namespace {

// Stands for the kernel as a first look at `port` would find it had another user's listener just
// taken it from this user: the listener there is listed as this user's, every connection as it
// is. The second look, at the very connection the gate made, sees whose it is.
class ListenerLooksOwn {
public:
    explicit ListenerLooksOwn(quint16 port)
    {
        setSocketTablesSource([port] {
            SocketTables tables;
            for (auto [path, table] : {std::pair{"/proc/net/tcp", &tables.tcp}, std::pair{"/proc/net/tcp6", &tables.tcp6}}) {
                QFile file{QString::fromLatin1(path)};
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QByteArray listenAt = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
                for (const QByteArray& line : file.readAll().split('\n')) {
                    QList<QByteArray> columns = line.simplified().split(' ');
                    // Columns: slot, local address, remote address, state (0A listening), ..., uid.
                    if (columns.size() > 7 && columns[3] == "0A" && columns[1].endsWith(listenAt))
                        columns[7] = QByteArray::number(::geteuid());
                    *table += columns.join(' ') + '\n';
                }
            }
            return tables;
        });
    }
    ~ListenerLooksOwn() { setSocketTablesSource({}); }
    ListenerLooksOwn(const ListenerLooksOwn&) = delete;
    ListenerLooksOwn& operator=(const ListenerLooksOwn&) = delete;
};

} // namespace

// The site's port changes hands between the gate's two checks: the look at its listener finds
// this user's, the connection made reaches another user's. The check on that very connection
// refuses it, and the port is said once, not once for each connection nor for each look between.
TEST(ConnectionGate, RefusesTheConnectionMadeWhenAnotherUsersListenerTookThePortAfterTheFirstCheck)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), foreign.port());
    const QUrl site(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port()));
    test::ConsoleCapture capture;
    {
        const ListenerLooksOwn fixture(foreign.port());
        ASSERT_EQ(listenerOwnerAt(site), ListenerOwner::thisUser) << "the first look does not find this user's listener";
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            QTcpSocket client;
            EXPECT_EQ(connectThroughGate(client, "127.0.0.1", foreign.port()), 2) << "relayed to another user's listener";
            // As the pages' interceptor looks at the listener between their connections.
            EXPECT_TRUE(mayReach(site));
        }
    }
    EXPECT_EQ(foreign.received().toStdString(), "");
    EXPECT_EQ(capture.lines(), QStringList{test::loopbackRefusal(foreign.port())});
}

namespace {

// Connections of this process through the gate to the site `site` listens at: how many were
// relayed, each answered within the bound connectThroughGate waits.
int servedThroughGate(QTcpServer& site, int count)
{
    int served = 0;
    for (int i = 0; i < count; ++i) {
        QTcpSocket client;
        if (connectThroughGate(client, "127.0.0.1", site.serverPort()) != 0 || !site.waitForNewConnection(20000))
            continue;
        delete site.nextPendingConnection();
        ++served;
    }
    return served;
}

} // namespace

// Another user connects to the gate's port from as many processes as the machine has cores,
// each connection made again as soon as the gate resets it: this process's own connections are
// all served before, during and after, none held behind the flood.
TEST(ConnectionGate, ServesThisProcessWhileAnotherUserFloodsItsPort)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can connect as another user here";
    QTcpServer site;
    ASSERT_TRUE(site.listen(QHostAddress::LocalHost, 0));
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), site.serverPort());
    const quint16 gate = ConnectionGate::shared().port();
    ASSERT_NE(gate, 0);
    constexpr int each = 10;
    EXPECT_EQ(servedThroughGate(site, each), each) << "before the flood";

    std::vector<std::unique_ptr<test::ConnectionFlood>> floods;
    const int processes = int(std::max(2U, std::thread::hardware_concurrency()));
    for (int k = 1; k <= processes; ++k) {
        floods.push_back(std::make_unique<test::ConnectionFlood>(gate, 32, QByteArray::fromHex("050100"),
                                                                 test::FloodClient{k, 0, true}, 1 << 30));
        ASSERT_TRUE(floods.back()->started());
    }
    const auto reset = [&] {
        int count = 0;
        for (const auto& flood : floods)
            count += flood->closed();
        return count;
    };
    // The flood runs: the gate has reset many of its connections.
    ASSERT_TRUE(test::waitUntil([&] { return reset() >= 1000; }, std::chrono::seconds(60)));
    const int resetBefore = reset();
    EXPECT_EQ(servedThroughGate(site, each), each) << "during the flood";
    const int resetDuring = reset() - resetBefore;
    EXPECT_GT(resetDuring, 0) << "the flood stopped while this process's connections were served";
    EXPECT_TRUE(std::all_of(floods.begin(), floods.end(), [](const auto& flood) { return flood->reopening(); }));
    std::cout << "  another user's connections reset while " << each << " of this process's were served: " << resetDuring
              << std::endl;
    floods.clear();
    EXPECT_EQ(servedThroughGate(site, each), each) << "after the flood";
}

namespace {

// Whether something listens at `port` of 127.0.0.1.
bool listensAt(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return port != 0 && probe.waitForConnected(20000);
}

// Opens the gate, ends the application, then opens the gate under a new one: says on stderr
// whether the port was held, let go and taken anew, and ends the process so.
[[noreturn]] void openEndAndOpenAgain()
{
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), 0);
    const quint16 port = ConnectionGate::shared().port();
    const bool heldWhileOpen = listensAt(port);
    // The test program's application, ended as the program's ends.
    qApp->~QCoreApplication();
    const bool letGo = ConnectionGate::shared().port() == 0 && !listensAt(port);
    int argc = 1;
    char name[] = "again";
    char* argv[] = {name, nullptr};
    const QCoreApplication again(argc, argv);
    ConnectionGate::shared().open(QStringLiteral("127.0.0.1"), 0);
    const bool takenAnew = listensAt(ConnectionGate::shared().port());
    std::fprintf(stderr, "held %d, let go %d, taken anew %d\n", heldWhileOpen, letGo, takenAnew);
    std::_Exit(heldWhileOpen && letGo && takenAnew ? 0 : 1);
}

} // namespace

// The gate holds its port only while the application lives: once it ends, the port is let go and
// forgotten, and a later application's gate takes one anew.
TEST(ConnectionGateDeathTest, LetsItsPortGoWithTheApplication)
{
    EXPECT_EXIT(openEndAndOpenAgain(), ::testing::ExitedWithCode(0), "held 1, let go 1, taken anew 1");
}
