/*
 * Exercises RemoteConfig refreshes from the HTTP request to the stored preferences, against a
 * local fixture server. A test sets the server's reply, runs refresh(), which starts the update
 * and waits for its completion, and then looks at the preferences, the requests received, the
 * console lines and the bytes of the settings file. The base address and the debug switch are
 * ordinary keys in the same store, so tests steer a refresh by writing them first. Request
 * timeouts run on a test scheduler that the test moves by hand.
 */
#include "SettingsFixture.h"

#include "Preferences/RxPreferences.h"
#include "Rate/RemoteConfig.h"
#include "foundation/HttpClient.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QTcpServer>
#include <thread>

using namespace velora;
using Behaviour = test::FixtureServer::Behaviour;

namespace {

const QByteArray kProdPath = "/velora-app-remote-config/prod/RemoteConfig.plist";
const QByteArray kDebugPath = "/velora-app-remote-config/debug/RemoteConfig.plist";

// The body goes in unchecked, so a test can put a root other than a dictionary in an otherwise
// valid list.
QByteArray plist(const QByteArray& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">" + body + "</plist>";
}

} // namespace

class RemoteConfigTest : public test::SettingsFixture {
protected:
    // Runs after the members are built, so the server already has an address. The config exists by
    // then too, which means it has to pick up the base address later than its own construction.
    RemoteConfigTest() { pointAt(server.url()); }

    void pointAt(const QUrl& base) { store->setObject(RemoteConfig::baseUrlKey, base.toString()); }

    // Runs one refresh to its end; what the completion was told.
    std::optional<bool> refresh()
    {
        std::optional<bool> result;
        config.updateConfigurationFile([&result](bool applied) { result = applied; });
        // The answer arrives asynchronously. If the wait gives up, the optional stays empty and
        // equals neither true nor false, so the caller's comparison fails as well.
        EXPECT_TRUE(test::waitUntil([&] { return result.has_value(); }));
        return result;
    }

    test::FixtureServer server;
    std::shared_ptr<rx::TestScheduler> timeouts = rx::TestScheduler::create();
    // Declared after the scheduler because its initialiser uses it; members are initialised in
    // declaration order.
    RemoteConfig config{store, std::make_shared<HttpClient>(timeouts)};
};

TEST_F(RemoteConfigTest, TheFilesEntriesBecomePreferencesSeenOnTheMainThread)
{
    server.setReply(kProdPath, {200, plist("<dict><key>minLaunchCount</key><integer>4</integer>"
                                           "<key>menuEnabled</key><false/></dict>")});
    // The subscription also records the value present before the refresh, so only the last entry
    // tells what the file changed and on which thread it was delivered.
    std::vector<std::pair<bool, std::thread::id>> seen;
    const auto subscription = defaults->reactive()->menuEnabled().asObservable().subscribe(
        [&seen](bool value) { seen.emplace_back(value, std::this_thread::get_id()); });
    test::ConsoleCapture capture;

    EXPECT_EQ(refresh(), true);
    subscription.dispose();
    EXPECT_EQ(defaults->minLaunchCount(), 4);
    EXPECT_FALSE(defaults->menuEnabled());
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), std::make_pair(false, std::this_thread::get_id()));
    // A refresh that applies everything prints nothing.
    EXPECT_TRUE(capture.lines().isEmpty());
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests().front().method, "GET");
}

TEST_F(RemoteConfigTest, TheDebugSwitchPicksTheDebugFolderAndEveryRefreshGoesToTheNetwork)
{
    const QByteArray empty = plist("<dict/>");
    server.setReply(kProdPath, {200, empty});
    server.setReply(kDebugPath, {200, empty});
    EXPECT_EQ(refresh(), true);
    // Repeated with the same address on purpose: the second request must show up at the server and
    // not be answered from a cache.
    EXPECT_EQ(refresh(), true);
    // Written between refreshes on the same config object, so the folder has to be chosen anew for
    // each one.
    store->setObject(RemoteConfig::debugModeKey, true);
    EXPECT_EQ(refresh(), true);
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].path, kProdPath);
    EXPECT_EQ(requests[1].path, kProdPath);
    EXPECT_EQ(requests[2].path, kDebugPath);
}

TEST_F(RemoteConfigTest, TheBuiltInEndpointIsHttps)
{
    // The fixture replaces the base address, so the built-in one is checked directly and not
    // through a refresh.
    EXPECT_EQ(RemoteConfig::defaultBaseUrl.scheme(), "https");
    EXPECT_FALSE(RemoteConfig::defaultBaseUrl.host().isEmpty());
}

TEST_F(RemoteConfigTest, AnEndpointUnderTheReservedExampleNameIsNotAskedAndNothingIsSaid)
{
    // Stops the test before any refresh if the built-in address ever becomes a real host, since
    // the first round below would then send a request to it.
    ASSERT_TRUE(RemoteConfig::defaultBaseUrl.host().endsWith(".example")) << "the built-in endpoint is a placeholder";
    // The empty optional removes the fixture's address, so the built-in one applies; the second
    // round stores another host under the same reserved ending.
    for (const std::optional<QString>& base : {std::optional<QString>(), std::optional<QString>("https://config.other.example")}) {
        if (base)
            store->setObject(RemoteConfig::baseUrlKey, *base);
        else
            store->removeObject(RemoteConfig::baseUrlKey);
        test::ConsoleCapture capture;
        std::optional<bool> result;
        config.updateConfigurationFile([&result](bool applied) { result = applied; });
        // Checked without waiting: the completion has to run inside the call, before any event
        // loop turn.
        EXPECT_EQ(result, false) << "told at once";
        EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join('|').toStdString();
    }
}

TEST_F(RemoteConfigTest, AFailedRefreshChangesNothingAndSaysWhy)
{
    struct Case {
        const char* name;
        test::FixtureServer::Reply reply;
        QString line;
    };
    // The 404 carries a valid list, so the status alone must keep its entries out. The array root
    // is a valid property list too, but has no keys to apply and is reported as nil, like an empty
    // body. Only the unparsable body brings the reader's own message.
    const Case cases[] = {
        {"not found", {404, plist("<dict><key>minLaunchCount</key><integer>4</integer></dict>")}, "RemoteConfig error: nil"},
        {"empty body", {200, ""}, "RemoteConfig error: nil"},
        {"broken body", {200, "minLaunchCount = 4"}, "RemoteConfig error: The data is not a property list"},
        {"array root", {200, plist("<array><integer>4</integer></array>")}, "RemoteConfig error: nil"},
    };
    // Leaves a value other than the default in the settings before the bytes are taken, so a
    // failed refresh has something it could disturb.
    defaults->setMenuEnabled(false);
    const QByteArray before = fileBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.setReply(kProdPath, c.reply);
        test::ConsoleCapture capture;
        EXPECT_EQ(refresh(), false);
        // Comparing the whole list also rules out a second line for the same failure.
        EXPECT_EQ(capture.lines(), QStringList{c.line});
        EXPECT_EQ(fileBytes(), before);
    }
}

TEST_F(RemoteConfigTest, AFileOverOneMebibyteIsRefusedUnread)
{
    const QByteArray entry = "<key>minLaunchCount</key><integer>4</integer>";
    // The padding alone is 1 MiB, and the tags and the entry push the body over it. Spaces inside
    // a dict are harmless, so size is the only ground for refusal.
    server.setReply(kProdPath, {200, plist("<dict>" + entry + QByteArray(1024 * 1024, ' ') + "</dict>")});
    test::ConsoleCapture capture;
    EXPECT_EQ(refresh(), false);
    EXPECT_EQ(defaults->minLaunchCount(), UserDefaults::minLaunchCountDefault);
    EXPECT_EQ(capture.lines(), QStringList{"RemoteConfig error: answer too large"});
}

TEST_F(RemoteConfigTest, ARefusedConnectionIsReportedWithItsError)
{
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    // Read before close(), since a server that is not listening reports port 0. Afterwards nothing
    // listens on that port and connecting to it is refused.
    const quint16 port = closed.serverPort();
    closed.close();
    pointAt(QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)));
    const QByteArray before = fileBytes();

    test::ConsoleCapture capture;
    EXPECT_EQ(refresh(), false);
    ASSERT_EQ(capture.lines().size(), 1);
    // The rest of the text comes from the network layer and may differ by platform, so only the
    // prefix is fixed, along with the fact that it is not nil.
    EXPECT_TRUE(capture.lines().front().startsWith("RemoteConfig error: "));
    EXPECT_NE(capture.lines().front(), "RemoteConfig error: nil");
    EXPECT_EQ(fileBytes(), before);
}

TEST_F(RemoteConfigTest, AnUnansweredRequestTimesOutAfterThirtySeconds)
{
    server.setReply(kProdPath, {200, plist("<dict/>"), Behaviour::hold});
    std::optional<bool> result;
    config.updateConfigurationFile([&result](bool applied) { result = applied; });
    // Time is moved only once the server holds the request, so what expires is an unanswered
    // request and not one still to be sent.
    ASSERT_TRUE(test::waitUntil([&] { return server.pending() == 1; }));
    test::ConsoleCapture capture;
    // Virtual time: 29 seconds leave the request open and one more reaches the limit of 30,
    // without the test sleeping.
    timeouts->advanceBy(std::chrono::seconds(29));
    EXPECT_FALSE(result.has_value());
    timeouts->advanceBy(std::chrono::seconds(1));
    ASSERT_TRUE(test::waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result, false);
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().front().startsWith("RemoteConfig error: "));
}

TEST_F(RemoteConfigTest, AHostileFileChangesOnlyConfigurationKeysOfTheirOwnType)
{
    defaults->setToken(QStringLiteral("users-token"));
    // Thirteen entries, of which daysSinceCrash and isFirstLaunch are applied and eleven refused.
    // The two RemoteConfig keys would redirect later refreshes. closeMenuApp and version are
    // preferences, yet count as unknown here. The two huge integers do not fit 64 bits, so the
    // reader gives them no value and they fail the type check.
    server.setReply(kProdPath, {200, plist(R"(<dict>
        <key>token</key><string>attackers-token</string>
        <key>RemoteConfigDebugMode</key><true/>
        <key>RemoteConfigBaseURL</key><string>http://evil.example</string>
        <key>menuEnabled</key><string>no</string>
        <key>minLaunchCount</key><real>4.5</real>
        <key>lastCrashDate</key><integer>12</integer>
        <key>closeMenuApp</key><true/>
        <key>version</key><string>9.9</string>
        <key>daysSinceCrash</key><integer>9</integer>
        <key>isFirstLaunch</key><false/>
        <key>minImagesSetManually</key><integer>99999999999999999999999999</integer>
        <key>minCollectionsAddedToRoll</key><integer>-99999999999999999999999999</integer>
        <key>line&#10;break</key><string>x</string>
    </dict>)")});

    test::ConsoleCapture capture;
    // Refused entries do not fail the refresh; the rest of the file is still applied.
    EXPECT_EQ(refresh(), true);
    // One line per refused entry, naming the key and never the value.
    QStringList lines = capture.lines();
    // Sorted so that the check does not depend on the order in which entries are handled. The line
    // feed in one key is printed as a question mark, which keeps that entry on a single console
    // line.
    lines.sort();
    EXPECT_EQ(lines, (QStringList{
                         R"(RemoteConfig error: ignored "RemoteConfigBaseURL": not a remote setting)",
                         R"(RemoteConfig error: ignored "RemoteConfigDebugMode": not a remote setting)",
                         R"(RemoteConfig error: ignored "closeMenuApp": unknown key)",
                         R"(RemoteConfig error: ignored "lastCrashDate": wrong type)",
                         R"(RemoteConfig error: ignored "line?break": unknown key)",
                         R"(RemoteConfig error: ignored "menuEnabled": wrong type)",
                         R"(RemoteConfig error: ignored "minCollectionsAddedToRoll": wrong type)",
                         R"(RemoteConfig error: ignored "minImagesSetManually": wrong type)",
                         R"(RemoteConfig error: ignored "minLaunchCount": wrong type)",
                         R"(RemoteConfig error: ignored "token": unknown key)",
                         R"(RemoteConfig error: ignored "version": unknown key)",
                     }));
    // "9999" stands for both oversized integers, as it occurs in each.
    for (const char* value : {"attackers-token", "evil", "4.5", "9999", "9.9"})
        EXPECT_FALSE(capture.contains(value)) << value;
    EXPECT_EQ(defaults->token(), QStringLiteral("users-token"));
    EXPECT_FALSE(store->object("token").isValid());
    EXPECT_FALSE(store->object(RemoteConfig::debugModeKey).isValid());
    // Still the address the fixture's constructor wrote.
    EXPECT_EQ(store->object(RemoteConfig::baseUrlKey), QVariant(server.url().toString()));
    // Entries of the wrong type must leave the registered default in force, neither overwriting
    // nor clearing it.
    for (const char* key : {"menuEnabled", "minLaunchCount", "lastCrashDate", "minImagesSetManually",
                            "minCollectionsAddedToRoll"})
        EXPECT_EQ(store->object(key), store->registeredValue(key)) << key;
    EXPECT_FALSE(store->object("closeMenuApp").isValid());
    EXPECT_FALSE(store->object("version").isValid());
    EXPECT_EQ(defaults->daysSinceCrash(), 9);
    EXPECT_FALSE(defaults->isFirstLaunch());
    EXPECT_FALSE(fileBytes().contains("attackers-token"));
}

TEST(RemoteConfigTarget, ConvertsToAndFromItsRawValue)
{
    for (auto target : {RemoteConfig::Target::production, RemoteConfig::Target::development})
        EXPECT_EQ(RemoteConfig::targetFromRawValue(RemoteConfig::rawValue(target)), target);
    // Spelled out because the round trip above would pass with any two distinct strings.
    EXPECT_EQ(RemoteConfig::rawValue(RemoteConfig::Target::production), "production");
    EXPECT_EQ(RemoteConfig::rawValue(RemoteConfig::Target::development), "development");
    EXPECT_EQ(RemoteConfig::targetFromRawValue("staging"), std::nullopt);
}
