/*
 * Checks the order and the effects of an app service's reactions to launch, termination, push
 * events and offered issues. The worker and reachability fakes write to one shared log, so a
 * single list comparison covers the order across all of them. The fixture's make() joins these
 * fakes to a real RemoteConfig whose base URL points at a local server, where a configuration
 * fetch shows up as a counted request. Preferences and the dock tile are real objects too, and the
 * tests read their state back after the calls.
 */
#include "Shell/VeloraAppService.h"

#include "Preferences/UserDefaults.h"
#include "Push/NotificationService.h"
#include "Rate/RemoteConfig.h"
#include "Tolvek/DockTile.h"
#include "Worker/WorkerProtocol.h"
#include "Mivakit/QDIssuesController.h"
#include "foundation/HttpClient.h"
#include "foundation/Reachability.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "support/FakeSecretStore.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velora {
namespace {

using Log = std::vector<QString>;

class RecordingWorker final : public WorkerProtocol {
public:
    RecordingWorker(QString name, std::shared_ptr<Log> log) : name_(std::move(name)), log_(std::move(log)) {}
    // Stays false even after start(), so the terminate test expects stop() on workers that report
    // themselves as not started.
    bool isStarted() const override { return false; }
    void start() override { log_->push_back("start " + name_); }
    void stop() override { log_->push_back("stop " + name_); }

private:
    QString name_;
    std::shared_ptr<Log> log_;
};

class RecordingReachability final : public Reachability {
public:
    RecordingReachability(bool reachable, bool notifierFails, std::shared_ptr<Log> log)
        : reachable_(reachable), notifierFails_(notifierFails), log_(std::move(log))
    {
    }
    // The comma operator logs the question first and then yields the stored answer.
    bool isReachable() const override { return log_->push_back("reachable?"), reachable_; }
    void startNotifier() override
    {
        // Logged before the throw, so a notifier that fails leaves the same entry as one that
        // starts.
        log_->push_back("notifier");
        if (notifierFails_)
            throw std::runtime_error("no notifier");
    }
    // Emits nothing, so no change of reachability reaches the service after its question at
    // launch.
    rx::Observable<bool> changes() const override { return rx::Observable<bool>::never(); }

private:
    bool reachable_;
    bool notifierFails_;
    std::shared_ptr<Log> log_;
};

class RecordingNotificationService final : public NotificationService {
public:
    void registerUser(const QByteArray& token) override { tokens.push_back(token); }
    std::vector<QByteArray> tokens;
};

class VeloraAppServiceTest : public ::testing::Test {
protected:
    // Each call builds new workers that write to the fixture's one log. The order of the names
    // here is the order the tests expect for both starting and stopping.
    std::unique_ptr<VeloraAppService> make(bool reachable, bool notifierFails = false)
    {
        store->setObject(RemoteConfig::baseUrlKey, server.url().toString());
        std::vector<std::shared_ptr<WorkerProtocol>> workers;
        for (const char* name : {"logout", "cleaner", "notifier", "player"})
            workers.push_back(std::make_shared<RecordingWorker>(QString::fromLatin1(name), log));
        return std::make_unique<VeloraAppService>(
            preferences, notifications, std::make_shared<RecordingReachability>(reachable, notifierFails, log), workers,
            std::make_shared<RemoteConfig>(store, std::make_shared<HttpClient>(rx::Schedulers::main())), dockTile);
    }

    // Members are built in this order and destroyed in reverse: the store needs the directory's
    // path, and the preferences need the store.
    test::TemporaryXdgDirs xdg;
    QTemporaryDir dir;
    std::shared_ptr<DefaultsStore> store = std::make_shared<DefaultsStore>(dir.filePath(QStringLiteral("d.json")));
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(store, std::make_shared<test::FakeSecretStore>());
    std::shared_ptr<RecordingNotificationService> notifications = std::make_shared<RecordingNotificationService>();
    std::shared_ptr<Log> log = std::make_shared<Log>();
    test::FixtureServer server;
    QStringList badges;
    // A hidden badge is recorded as an empty string. The callback writes to badges, which is
    // declared earlier and so outlives the tile.
    DockTile dockTile{[this](int count, bool shown) { badges.push_back(shown ? QString::number(count) : QString()); }};
};

TEST_F(VeloraAppServiceTest, LaunchStartsTheWorkersThenTheNotifierThenFetchesTheConfigurationOnlyWhenReachable)
{
    struct Case {
        bool reachable;
        bool notifierFails;
    };
    for (const Case c : {Case{true, false}, Case{false, false}, Case{true, true}, Case{false, true}}) {
        SCOPED_TRACE(testing::Message() << "reachable " << c.reachable << " notifier fails " << c.notifierFails);
        log->clear();
        // The server keeps its requests across the cases, so each case compares with its own
        // starting count: the first goes from 0 to 1, the second stays at 1.
        const auto before = server.requests().size();
        auto service = make(c.reachable, c.notifierFails);
        service->applicationDidFinishLaunching();
        // The same list holds for all four cases: a failing notifier must not keep the service
        // from asking about reachability.
        EXPECT_EQ(*log, (Log{"start logout", "start cleaner", "start notifier", "start player", "notifier", "reachable?"}));
        if (c.reachable) {
            ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == before + 1; }));
            EXPECT_EQ(server.requests().back().path, QByteArray("/velora-app-remote-config/prod/RemoteConfig.plist"));
        } else {
            // A request that must not come cannot be waited for, so the event loop gets 20 passes
            // in which a queued one could go out.
            for (int i = 0; i < 20; ++i)
                QCoreApplication::processEvents();
            EXPECT_EQ(server.requests().size(), before);
        }
    }
}

TEST_F(VeloraAppServiceTest, TerminateStopsTheWorkersInTheOrderTheyStarted)
{
    auto service = make(false);
    service->applicationWillTerminate();
    EXPECT_EQ(*log, (Log{"stop logout", "stop cleaner", "stop notifier", "stop player"}));
}

TEST_F(VeloraAppServiceTest, TokensGoToThePushServiceAndEachRemoteNotificationCountsOnTheBadge)
{
    auto service = make(false);
    service->applicationDidRegisterForRemoteNotifications(QByteArray::fromHex("00ff10"));
    EXPECT_EQ(notifications->tokens, std::vector<QByteArray>{QByteArray::fromHex("00ff10")});
    service->applicationDidReceiveRemoteNotification({});
    // The count goes up per call whatever the payload holds: one empty and one filled give "2".
    service->applicationDidReceiveRemoteNotification({{QStringLiteral("aps"), 1}});
    EXPECT_EQ(dockTile.badgeLabel(), QStringLiteral("2"));
}

TEST_F(VeloraAppServiceTest, EveryOfferedIssueIsAcceptedAndStampsTheCrashDate)
{
    auto service = make(false);
    EXPECT_EQ(preferences->lastCrashDate(), UserDefaults::lastCrashDateDefault);
    // The two clock readings bracket the stamp; equality is allowed because the calls can fall
    // within one clock tick.
    const Date before = Date::now();
    EXPECT_TRUE(service->controller(QDIssuesController::shared(), QDIssue{}));
    const Date first = preferences->lastCrashDate();
    EXPECT_GE(first, before);
    EXPECT_LE(first, Date::now());
    EXPECT_TRUE(service->controller(QDIssuesController::shared(), QDIssue{}));
    EXPECT_GE(preferences->lastCrashDate(), first);
}

// The launch hands the service to the issue reporter, which offers it what the last run left.
TEST_F(VeloraAppServiceTest, AnIssueTheLastRunLeftIsOfferedAtLaunchAndStampsTheCrashDate)
{
    const QString marker = QDIssuesController::markerPath();
    ASSERT_TRUE(QDir().mkpath(QFileInfo(marker).path()));
    QFile file(marker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("11 1700000000");
    // Closing flushes the buffered text, so the launch finds the whole marker on disk.
    file.close();
    auto service = make(false);
    const Date before = Date::now();
    service->applicationDidFinishLaunching();
    // The stamp is compared with the time just before launch, not with anything written in the
    // marker.
    EXPECT_GE(preferences->lastCrashDate(), before);
    EXPECT_FALSE(QFile::exists(marker));
    // The shared reporter outlives this test's service, so it is set up again with null in its
    // place.
    QDIssuesController::shared().setup(nullptr, false);
}

} // namespace
} // namespace velora
