/*
 * Checks two background workers: the notifier, which keeps the push registration in line with the
 * preference, and the cache cleaner, which removes pictures outside the roll when the computer
 * wakes online. The notifier reacts during the change itself, so its tests read the fake
 * registrar's calls at once. The cleaner works through a job and the cache's write queue, so its
 * tests go through cachedAfterCleaning(), which waits for both. Both workers act only between
 * start() and stop().
 */
#include "Workers/CacheCleaner.h"
#include "Workers/Notifier.h"
#include "Workers/SessionRemoteNotificationRegistrar.h"

#include "Cachory/Cachory.h"
#include "Preferences/UserDefaults.h"
#include "data/DataFixture.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "support/FakeReachability.h"
#include "support/FakeRemoteNotificationRegistrar.h"
#include "support/FakeSleepMonitor.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

const RemoteNotificationTypes allTypes =
    RemoteNotificationType::badge | RemoteNotificationType::sound | RemoteNotificationType::alert;
// The text the fake registrar notes for a registration, with the combined types written as one
// number.
const QString registerAll = QStringLiteral("register %1").arg(allTypes.toInt());

class NotifierTest : public ::testing::Test {
protected:
    TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> settings = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
};

TEST_F(NotifierTest, StartBringsTheRegistrationInLineWithThePreference)
{
    struct Row {
        const char* name;
        bool enabled;
        RemoteNotificationTypes registered;
        QStringList calls;
    };
    // The second row has badge alone registered and still expects no call: having some type counts
    // as registered, and the set is not filled up to all three.
    const std::vector<Row> rows{
        {"on, none registered", true, {}, {registerAll}},
        {"on, already registered", true, RemoteNotificationType::badge, {}},
        {"off, registered", false, allTypes, {QStringLiteral("unregister")}},
        {"off, none registered", false, {}, {}},
    };
    for (const Row& row : rows) {
        settings->setNotificationEnabled(row.enabled);
        // A new registrar for each row, so the calls start empty and what it holds is exactly the
        // row's starting state.
        const auto registrar = std::make_shared<FakeRemoteNotificationRegistrar>(row.registered);
        Notifier notifier(settings, registrar);
        EXPECT_FALSE(notifier.isStarted()) << row.name;
        notifier.start();
        EXPECT_TRUE(notifier.isStarted()) << row.name;
        EXPECT_EQ(registrar->calls, row.calls) << row.name;
    }
}

TEST_F(NotifierTest, FollowsThePreferenceOnlyWhileStarted)
{
    // Already registered while the preference is on by default, so starting makes no call and the
    // list below holds just the two changes.
    const auto registrar = std::make_shared<FakeRemoteNotificationRegistrar>(allTypes);
    Notifier notifier(settings, registrar);
    notifier.start();
    notifier.start();  // a second start builds no second subscription
    settings->setNotificationEnabled(false);
    settings->setNotificationEnabled(true);
    // Two subscriptions would have noted each change twice, four calls instead of two.
    EXPECT_EQ(registrar->calls, (QStringList{QStringLiteral("unregister"), registerAll}));

    notifier.stop();
    EXPECT_FALSE(notifier.isStarted());
    // Changed while stopped, so the registrar still has its types when the notifier starts again.
    // That mismatch is what the restart has to settle.
    settings->setNotificationEnabled(false);
    EXPECT_EQ(registrar->calls.size(), 2) << "stopping neither unregisters nor follows";

    notifier.start();
    EXPECT_EQ(registrar->calls.last(), QStringLiteral("unregister")) << "a restart acts on the current value at once";
}

TEST(SessionRemoteNotificationRegistrar, KeepsTheTypesForTheSession)
{
    // The types live in the object itself: a new registrar has none, and unregistering brings it
    // back to that state.
    SessionRemoteNotificationRegistrar registrar;
    EXPECT_EQ(registrar.enabledRemoteNotificationTypes(), RemoteNotificationTypes());
    registrar.registerForRemoteNotificationTypes(allTypes);
    EXPECT_EQ(registrar.enabledRemoteNotificationTypes(), allTypes);
    registrar.unregisterForRemoteNotifications();
    EXPECT_EQ(registrar.enabledRemoteNotificationTypes(), RemoteNotificationTypes());
}

// A real store and a real picture cache in temporary folders; sleep and network are the test's.
class CacheCleanerTest : public DataTest {
protected:
    void SetUp() override
    {
        // The roll gets two pictures, one of them with a slot; the other two ids cached below
        // belong to no wallpaper and are what a cleaning should remove.
        job([this] {
            service->create(package(QStringLiteral("p"), {wallpaper(QStringLiteral("roll-1"), 1),
                                                          wallpaper(QStringLiteral("on-screen"), 2, {slot(QStringLiteral("s"))})}),
                            true);
        });
        for (const QString& id : {QStringLiteral("roll-1"), QStringLiteral("on-screen"), QStringLiteral("old-1"),
                                  QStringLiteral("old-2")})
            cache(id);
        cleaner.start();
    }

    void cache(const QString& id)
    {
        bool written = false;
        cachory->add("bytes", id, PictureType::large).subscribe([&](const QUrl&) { written = true; });
        // The wait must end before this function returns, because the callback writes to a local
        // variable. It also makes the picture's folder certain to exist for the next step.
        ASSERT_TRUE(waitUntil([&] { return written; }));
    }

    QStringList cached() const
    {
        // The cache keeps one folder per picture, named by its id. Sorting makes the result
        // comparable with lists written in alphabetical order.
        QStringList ids = QDir(cacheRoot + QStringLiteral("/pictures")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ids.sort();
        return ids;
    }

    // Waits for the cleaning job, then for the cache's own write queue, by a marker written after it.
    QStringList cachedAfterCleaning()
    {
        settle();
        cache(QStringLiteral("zz-marker"));
        QStringList ids = cached();
        // The marker leaves the returned list but not the cache, so calling cached() directly
        // afterwards would still show it.
        ids.removeAll(QStringLiteral("zz-marker"));
        return ids;
    }

    // Each of these members is built from the ones above it, so their order matters. The cleaner
    // comes after its four partners and is destroyed before them.
    const QString cacheRoot = dirs.root() + QStringLiteral("/caches");
    std::shared_ptr<Cachory> cachory = Cachory::create(cacheRoot);
    std::shared_ptr<FakeSleepMonitor> sleep = std::make_shared<FakeSleepMonitor>();
    std::shared_ptr<FakeReachability> reachability = std::make_shared<FakeReachability>(true);
    CacheCleaner cleaner{service, cachory, sleep, reachability};
    const QStringList everything{"old-1", "old-2", "on-screen", "roll-1"};
};

TEST_F(CacheCleanerTest, AWakeWhileOnlineKeepsOnlyThePicturesOfTheRoll)
{
    // Falling asleep is reported through the same monitor as waking, so the cleaner has to tell
    // the two apart.
    sleep->setAsleep(true);
    EXPECT_EQ(cachedAfterCleaning(), everything) << "going to sleep cleans nothing";
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), (QStringList{"on-screen", "roll-1"}));
}

TEST_F(CacheCleanerTest, AWakeWhileOfflineCleansNothingAndTheNetworkComingBackDoesNotEither)
{
    reachability->setReachable(false);
    sleep->setAsleep(true);
    sleep->setAsleep(false);
    // The wake that came while offline is not remembered: the network's return alone removes
    // nothing, and the next wake does the cleaning.
    reachability->setReachable(true);
    EXPECT_EQ(cachedAfterCleaning(), everything);
    sleep->setAsleep(true);
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), (QStringList{"on-screen", "roll-1"}));
}

TEST_F(CacheCleanerTest, ARepeatedWakeIsIgnored)
{
    // The first report of being awake counts as a wake even though no sleep came before it.
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), (QStringList{"on-screen", "roll-1"}));
    cache(QStringLiteral("old-3"));
    // Awake after awake is no change. The picture old-3 is outside the roll, so a second cleaning
    // would have removed it, and its survival shows that none ran.
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), (QStringList{"old-3", "on-screen", "roll-1"}));
}

TEST_F(CacheCleanerTest, AnEmptyRollLetsEveryPictureGo)
{
    // With no wallpaper left there is nothing to keep. An empty roll is not treated as a reason to
    // skip the cleaning, so all four pictures go.
    job([this] { service->remove<Wallpaper>(); });
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), QStringList());
}

TEST_F(CacheCleanerTest, AStoppedCleanerIgnoresWakesAndARestartFollowsThemAgain)
{
    cleaner.stop();
    EXPECT_FALSE(cleaner.isStarted());
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), everything);
    cleaner.start();
    // A full sleep and wake, so that the wake is a real change whatever was reported while the
    // cleaner was stopped.
    sleep->setAsleep(true);
    sleep->setAsleep(false);
    EXPECT_EQ(cachedAfterCleaning(), (QStringList{"on-screen", "roll-1"}));
}

} // namespace
} // namespace velora::test
