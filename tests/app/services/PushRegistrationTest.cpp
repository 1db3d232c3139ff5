/*
 * Checks the request that registers a device token with the push service, as it arrives at a local
 * HTTP server. The service looks up its base address in the defaults at each registration, so a
 * test can send one service object to several servers in turn by rewriting that key. Sending is
 * asynchronous: a test registers, waits through received() or waitUntil until the server has
 * answered, and then reads the recorded requests, which add up over the whole test.
 */
#include "Push/OneSignalNotificationService.h"

#include "Preferences/UserDefaults.h"
#include "Rate/RemoteConfig.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/SecretStore.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

const QByteArray playersPath = "/api/v1/players";

class PushRegistrationTest : public ::testing::Test {
protected:
    // Runs once the members are built, so the server already has its address. Without this setting
    // the service would not be pointed at the fixture.
    PushRegistrationTest() { defaults->setObject(OneSignalNotificationService::baseUrlKey, server.url().toString()); }

    // The requests that reached the server once `count` have.
    QList<FixtureServer::Request> received(int count)
    {
        // Waits for at least the count, not exactly that many, and for no answer to be
        // outstanding. Surplus requests thus stay in the list, and callers assert its exact size
        // to notice them.
        EXPECT_TRUE(waitUntil([&] { return server.requests().size() >= count && server.pending() == 0; }));
        return server.requests();
    }

    static QJsonObject body(const FixtureServer::Request& request)
    {
        // A body that is not a JSON object gives an empty object here, so the comparisons in the
        // tests fail rather than crash.
        return QJsonDocument::fromJson(request.body).object();
    }

    TemporaryXdgDirs dirs;
    FixtureServer server;
    std::shared_ptr<DefaultsStore> defaults = std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json"));
    // The client gets a virtual scheduler that no test moves forward, so work it might time there
    // does not come due during a test.
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(rx::TestScheduler::create());
    OneSignalNotificationService service{client, defaults};
};

TEST_F(PushRegistrationTest, TheTokenTravelsAsLowerCaseHex)
{
    // One byte 0a and 31 bytes ff give 2 + 62 = 64 digits. The first byte checks that the leading
    // zero of a small value is kept.
    QByteArray thirtyTwo(32, '\xff');
    thirtyTwo[0] = '\x0a';
    struct Row {
        const char* name;
        QByteArray token;
        QString identifier;
    };
    // Bytes from 80 up are negative where char is signed, so a careless conversion would write
    // extra digits for them. The third token gives its length because its first byte is zero and
    // would end a C string at once.
    const std::vector<Row> rows{
        {"32 bytes starting 0a", thirtyTwo, QStringLiteral("0a") + QString(62, QLatin1Char('f'))},
        {"every digit", QByteArray::fromHex("0123456789abcdef"), QStringLiteral("0123456789abcdef")},
        {"low and high bytes", QByteArray("\x00\x7f\x80", 3), QStringLiteral("007f80")},
        {"empty, still sent", QByteArray(), QString()},
    };
    server.setReply(playersPath, {200, "{}"});
    // The server keeps the requests of earlier rows, so row i expects i + 1 of them and its own is
    // the last.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        service.registerUser(rows[i].token);
        const auto requests = received(int(i) + 1);
        ASSERT_EQ(requests.size(), qsizetype(i) + 1) << rows[i].name;
        EXPECT_EQ(body(requests.last()).value("identifier").toString(), rows[i].identifier) << rows[i].name;
    }
}

TEST_F(PushRegistrationTest, OnePostWithExactlyTheFourMembersCompactlyWritten)
{
    server.setReply(playersPath, {200, "{}"});
    service.registerUser(QByteArray::fromHex("beef"));
    const auto requests = received(1);
    ASSERT_EQ(requests.size(), 1);
    const auto& request = requests.first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, playersPath);
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_FALSE(request.body.contains(' ') || request.body.contains('\n')) << request.body.toStdString();
    const QJsonObject expected{{"app_id", OneSignalNotificationService::defaultAppID},
                               {"identifier", "beef"},
                               {"device_type", 9},
                               {"test_type", 2}};
    // Comparing whole objects also catches an extra or a missing member, while the order of the
    // members does not matter.
    EXPECT_EQ(body(request), expected);
    EXPECT_TRUE(body(request).value("device_type").isDouble()) << "a number, not a text";
}

TEST_F(PushRegistrationTest, FailuresAreNeitherReportedNorRetried)
{
    // A server error, then nobody listening at all. Each time a second registration follows
    // the first: a retry of the first would reach the server before it or in its place.
    FixtureServer failing;
    failing.setReply(playersPath, {500, "oops"});
    // Listening for a moment makes the system pick a free port. Once closed, that port refuses
    // connections, which stands for a service that is not there.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl refused(QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort()));
    closed.close();
    server.setReply(playersPath, {200, "{}"});

    ConsoleCapture console;
    defaults->setObject(OneSignalNotificationService::baseUrlKey, failing.url().toString());
    service.registerUser("a");
    ASSERT_TRUE(waitUntil([&] { return failing.requests().size() == 1 && failing.pending() == 0; }));
    // The first answer was the 500; from here on the server accepts, so the second registration is
    // an ordinary success.
    failing.setReply(playersPath, {200, "{}"});
    service.registerUser("b");
    // A retry of the first token would make three requests or put 61 in second place. The token b
    // is the byte 0x62, so 62 is expected there.
    ASSERT_TRUE(waitUntil([&] { return failing.requests().size() >= 2 && failing.pending() == 0; }));
    ASSERT_EQ(failing.requests().size(), 2);
    EXPECT_EQ(body(failing.requests().at(1)).value("identifier").toString(), "62");

    // Token c goes to the closed port and d to the working server straight after it. The one
    // request seen must carry 64, the byte of d; a later attempt for c at the new address would
    // show up as 63.
    defaults->setObject(OneSignalNotificationService::baseUrlKey, refused.toString());
    service.registerUser("c");
    defaults->setObject(OneSignalNotificationService::baseUrlKey, server.url().toString());
    service.registerUser("d");
    const auto requests = received(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(body(requests.first()).value("identifier").toString(), "64");
    EXPECT_TRUE(console.lines().isEmpty());
}

// The service does not drop a token it has just sent. The bodies are compared byte for byte, so
// the members must also be written in the same order each time.
TEST_F(PushRegistrationTest, TwoTokenCallbacksSendTwoIdenticalRequests)
{
    server.setReply(playersPath, {200, "{}"});
    service.registerUser("token");
    service.registerUser("token");
    const auto requests = received(2);
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests.at(0).body, requests.at(1).body);
}

TEST_F(PushRegistrationTest, OnlyASecureOrLocalAddressIsUsed)
{
    struct Row {
        const char* name;
        QString base;
    };
    const std::vector<Row> rows{
        {"plain http to another host", QStringLiteral("http://push.example")},
        {"another scheme", QStringLiteral("ftp://push.example")},
        {"not an address", QStringLiteral("::")},
    };
    for (const Row& row : rows) {
        defaults->setObject(OneSignalNotificationService::baseUrlKey, row.base);
        // A new capture for each row, so a message printed for one address cannot satisfy the
        // check for the next. The message has to name the settings key.
        ConsoleCapture console;
        service.registerUser("a");
        EXPECT_TRUE(console.contains(OneSignalNotificationService::baseUrlKey)) << row.name;
    }
    // The same service, given a usable address, sends at once. A request count of 1 also shows
    // that the refused registrations were not saved up and sent now.
    defaults->setObject(OneSignalNotificationService::baseUrlKey, server.url().toString());
    // Unlike the base address, the app id is taken from the defaults as it stands, and the last
    // check finds it in the body.
    defaults->setObject(OneSignalNotificationService::appIDKey, QStringLiteral("11111111-2222-3333-4444-555555555555"));
    server.setReply(playersPath, {200, "{}"});
    service.registerUser("a");
    const auto requests = received(1);
    ASSERT_EQ(requests.size(), 1) << "none of the refused addresses was asked";
    EXPECT_EQ(body(requests.first()).value("app_id").toString(), "11111111-2222-3333-4444-555555555555");
}

TEST_F(PushRegistrationTest, TheRemoteConfigurationCannotMoveTheServiceOrTheIdentifier)
{
    // Built on the same store that the service reads, so values the configuration wrote there
    // would be within the service's reach.
    const auto preferences = UserDefaults::create(defaults, std::make_shared<MemorySecretStore>());
    FixtureServer configServer;
    configServer.setReply("/velora-app-remote-config/prod/RemoteConfig.plist",
                          {200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                                "<key>OneSignalBaseURL</key><string>https://elsewhere.example</string>"
                                "<key>OneSignalAppID</key><string>not-ours</string>"
                                "<key>minLaunchCount</key><integer>4</integer></dict></plist>"});
    defaults->setObject(RemoteConfig::baseUrlKey, configServer.url().toString());
    RemoteConfig config{defaults, client};
    // Empty until the callback has run, which keeps "not finished yet" apart from "finished with
    // false".
    std::optional<bool> applied;
    config.updateConfigurationFile([&](bool done) { applied = done; });
    ASSERT_TRUE(waitUntil([&] { return applied.has_value(); }));
    // The launch count travels in the same file as the two service keys. Without this check, a
    // file that was never applied would pass the test as well.
    ASSERT_EQ(preferences->minLaunchCount(), 4) << "the file was applied";

    server.setReply(playersPath, {200, "{}"});
    service.registerUser("a");
    // The request still reaches the fixture server and carries the default id, so neither of the
    // two service keys took effect.
    const auto requests = received(1);
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(body(requests.first()).value("app_id").toString(), OneSignalNotificationService::defaultAppID);
}

} // namespace
} // namespace velora::test
