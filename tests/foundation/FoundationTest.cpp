#include "foundation/Console.h"
#include "foundation/Date.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/Error.h"
#include "foundation/Fatal.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"
#include "support/TestSupport.h"
#include "support/UnaddressedSessionBus.h"

#include <QDir>
#include <QTcpServer>
#include <unistd.h>
#include <gtest/gtest.h>

using namespace velora;

TEST(Date, KeepsMicrosecondsThroughConversions)
{
    const auto a = Date::fromMicroseconds(1'700'000'000'123'456);
    const auto b = a.addingMicroseconds(1);
    EXPECT_LT(a, b);
    EXPECT_EQ(b.timeIntervalSince(a), 1e-6);
    EXPECT_EQ(Date::fromSeconds(a.secondsSinceEpoch()).microseconds(), a.microseconds());
    EXPECT_LT(Date::distantPast(), Date::fromMicroseconds(0));
    EXPECT_EQ(Date::distantPast().toDateTime().date().year(), 1);
}

TEST(Paths, FollowTheXdgEnvironment)
{
    test::TemporaryXdgDirs dirs;
    EXPECT_EQ(paths::configDir(), dirs.root() + "/config/Velora");
    EXPECT_EQ(paths::dataDir(), dirs.root() + "/data/Velora");
    EXPECT_EQ(paths::cacheDir(), dirs.root() + "/cache/Velora");
    EXPECT_TRUE(QDir(paths::cacheDir()).exists());
}

TEST(Console, LinesReachTheCapture)
{
    test::ConsoleCapture capture;
    console("Received error boom");
    EXPECT_EQ(capture.lines(), QStringList{"Received error boom"});
}

TEST(Error, DescribeGivesTheMessage)
{
    EXPECT_EQ(describe(std::make_exception_ptr(Error("broken"))), "broken");
    EXPECT_EQ(describe({}), "");
}

TEST(FatalDeathTest, PrintsAndAborts)
{
    EXPECT_DEATH(fatal("Must override"), "Must override");
}

TEST(SessionBus, WithoutAnAddressNothingIsDialled)
{
    const test::UnaddressedSessionBus unaddressed;
    EXPECT_FALSE(sessionBus().isConnected());
    EXPECT_EQ(unaddressed.dials(), 0);
}

namespace {

// Lines as the kernel writes them (x86, so addresses in little-endian words): `local` is the
// address and port, `state` 0A is LISTEN.
QByteArray socketTable(std::initializer_list<std::tuple<const char*, const char*, uint>> sockets)
{
    QByteArray text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    int slot = 0;
    for (const auto& [local, state, uid] : sockets) {
        text += QStringLiteral("%1: %2 00000000:0000 %3 00000000:00000000 00:00000000 00000000 %4        0 %5 1 "
                               "0000000000000000 100 0 0 10 0\n")
                    .arg(slot, 4)
                    .arg(QLatin1String(local), QLatin1String(state))
                    .arg(uid, 5)
                    .arg(40000 + slot)
                    .toLatin1();
        ++slot;
    }
    return text;
}

} // namespace

TEST(EndpointPolicy, TheListenerOfALoopbackPortIsReadFromTheKernelsTables)
{
    const uint me = 1000;
    const uint other = 1001;
    const QList<QHostAddress> v4{QHostAddress("127.0.0.1")};
    const QList<QHostAddress> localhost{QHostAddress("127.0.0.1"), QHostAddress("::1")};
    // Port 8470 is 2116 in hex.
    const char* loopback = "0100007F:2116";
    const char* mapped = "0000000000000000FFFF00000100007F:2116";
    const char* v6loopback = "00000000000000000000000001000000:2116";
    struct Case {
        const char* name;
        QByteArray tcp;
        QByteArray tcp6;
        QList<QHostAddress> addresses;
        bool owned;
    };
    for (const Case& c : std::vector<Case>{
             {"own listener", socketTable({{loopback, "0A", me}}), socketTable({}), v4, true},
             {"another user's", socketTable({{loopback, "0A", other}}), socketTable({}), v4, false},
             {"none", socketTable({}), socketTable({}), v4, false},
             {"no tables", "", "", v4, false},
             {"own socket not listening", socketTable({{loopback, "01", me}}), socketTable({}), v4, false},
             {"own listener on another port", socketTable({{"0100007F:2117", "0A", me}}), socketTable({}), v4, false},
             {"own on another loopback address", socketTable({{"0200007F:2116", "0A", me}}), socketTable({}), v4, false},
             {"own, another user's on another port",
              socketTable({{"0100007F:2117", "0A", other}, {loopback, "0A", me}}), socketTable({}), v4, true},
             {"v4-mapped, own", socketTable({}), socketTable({{mapped, "0A", me}}), v4, true},
             {"v4-mapped, another user's", socketTable({{loopback, "0A", me}}), socketTable({{mapped, "0A", other}}), v4, false},
             {"another user's on every v4 address", socketTable({{"00000000:2116", "0A", other}, {loopback, "0A", me}}),
              socketTable({}), v4, false},
             {"another user's on every address", socketTable({{loopback, "0A", me}}),
              socketTable({{"00000000000000000000000000000000:2116", "0A", other}}), v4, false},
             {"own on every address", socketTable({}), socketTable({{"00000000000000000000000000000000:2116", "0A", me}}),
              v4, true},
             {"localhost, own on both", socketTable({{loopback, "0A", me}}), socketTable({{v6loopback, "0A", me}}),
              localhost, true},
             {"localhost, another user's on ::1", socketTable({{loopback, "0A", me}}),
              socketTable({{v6loopback, "0A", other}}), localhost, false},
             {"::1 is not 127.0.0.1", socketTable({}), socketTable({{v6loopback, "0A", me}}), v4, false},
             {"torn line", socketTable({{loopback, "0A", me}}) + "   9: 0100007F:2116 00000000:0000 0A", socketTable({}), v4,
              true},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isListenerOwnedBy(me, c.addresses, 8470, c.tcp, c.tcp6), c.owned);
    }
}

TEST(EndpointPolicy, CredentialsGoToAPlainLoopbackPortOnlyWhileThisUserListensThere)
{
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost));
    const QUrl listened(QStringLiteral("http://127.0.0.1:%1/account").arg(own.serverPort()));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl unheard(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();

    test::ConsoleCapture capture;
    EXPECT_TRUE(mayCarryCredentials(listened));
    for (const char* untouched : {"https://127.0.0.1:1/", "https://catalogue.example/", "http://catalogue.example/"})
        EXPECT_TRUE(mayCarryCredentials(QUrl(untouched))) << untouched;
    EXPECT_TRUE(capture.lines().isEmpty());

    EXPECT_FALSE(mayCarryCredentials(unheard));
    EXPECT_FALSE(mayCarryCredentials(unheard.resolved(QUrl("api/v1/favorites"))));
    const QString line = QStringLiteral("No service of this user listens at http://127.0.0.1:%1: the account token is "
                                        "not sent there")
                             .arg(unheard.port());
    EXPECT_EQ(capture.lines().join('\n').toStdString(), line.toStdString()) << "said once";

    // The port is heard again, and said again after it is lost once more.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, unheard.port()));
    EXPECT_TRUE(mayCarryCredentials(unheard));
    closed.close();
    EXPECT_FALSE(mayCarryCredentials(unheard));
    EXPECT_EQ(capture.lines().join('\n').toStdString(), QStringList({line, line}).join('\n').toStdString());
}
