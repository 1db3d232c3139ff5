/*
 * Drives the desktop push service with a fake player, backend and overlays, and checks the exact
 * order of its effects as lines of text. A published entry leads to a window that shows the old
 * picture and fades to the new one, then to a set on the backend 200 ms later. The backend's
 * `shown` map holds what each monitor displays, which decides where a fade starts and whether a
 * workspace switch has work to do. Scheduled work runs only as a test advances the clock, and
 * taking the log empties it, so each expectation covers the time since the last one.
 */
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/NotificationCenter.h"
#include "foundation/SecretStore.h"
#include "kit/Notifications.h"
#include "player/DesktopPushService.h"
#include "player/FullScreenDetectorNotifications.h"
#include "rx/PublishSubject.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "data/DataFixture.h"
#include "support/FakeCachory.h"
#include "support/FakeDesktopBackend.h"
#include "support/FakeDesktopOverlay.h"
#include "support/FakeQueuePlayer.h"
#include "support/PictureHeaders.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using desktop::Monitor;

namespace {

// Plain strings, so a failure prints readable lines.
std::vector<std::string> toStd(const QStringList& lines)
{
    std::vector<std::string> result;
    for (const QString& line : lines)
        result.push_back(line.toStdString());
    return result;
}

// Each string serves three ways: as the colour to paint, as the base of a file name (`#ff0000`
// gives `ff0000.png`) and as the text an overlay logs for its image.
const QString red = QStringLiteral("#ff0000");
const QString green = QStringLiteral("#00ff00");
const QString blue = QStringLiteral("#0000ff");

// Two monitors side by side, a fake desktop that logs, overlays that log into the same list,
// and every queue on virtual time.
class DesktopPush : public ::testing::Test {
protected:
    test::TemporaryXdgDirs dirs;
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<UserDefaults> settings = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + "/defaults.json"), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeDesktopBackend> backend = std::make_shared<test::FakeDesktopBackend>();
    std::shared_ptr<test::FakeQueuePlayer> player = std::make_shared<test::FakeQueuePlayer>();
    QList<Monitor> monitors{{"1", "one", QRect(0, 0, 32, 20)}, {"2", "two", QRect(32, 0, 32, 20)}};
    rx::PublishSubject<rx::Unit> monitorChanges;
    // Refers to the backend's own list, so `backend` has to be declared before it.
    QStringList& log = backend->log;
    std::shared_ptr<test::FakeCachory> cachory = std::make_shared<test::FakeCachory>();
    // Declared last and so destroyed first, while the player, backend and log it works with still
    // exist.
    std::unique_ptr<DesktopPushService> service;

    void start(bool overlays = true)
    {
        // The monitors are read from the fixture at each call, so a test can change the list in
        // place and then announce it through `monitorChanges`.
        DesktopPushService::Desktop desktop{backend, [this] { return monitors; }, {}, monitorChanges.asObservable()};
        if (overlays)
            desktop.overlays = [this](const QImage& image, const Monitor& monitor) {
                return std::make_unique<test::FakeDesktopOverlay>(log, monitor.key, image);
            };
        service = std::make_unique<DesktopPushService>(player, cachory, settings, desktop);
    }

    // A picture file of one colour, named after it.
    QString file(const QString& colour)
    {
        const QString path = QDir(dirs.root()).filePath(colour.mid(1) + ".png");
        // An existing file is left as it is. A test that empties one can therefore ask for the
        // same URL again and still get the broken file.
        if (!QFile::exists(path)) {
            QImage image(16, 8, QImage::Format_RGB32);
            image.fill(QColor(colour));
            image.save(path);
        }
        return path;
    }
    QUrl picture(const QString& colour) { return QUrl::fromLocalFile(file(colour)); }
    QString name(const QString& colour) { return colour.mid(1) + ".png"; }
    // Writes the bytes as they are, replacing earlier contents; they are flushed when `broken`
    // closes on return.
    QUrl brokenPicture(const QString& fileName, const QByteArray& bytes)
    {
        QFile broken(QDir(dirs.root()).filePath(fileName));
        broken.open(QIODevice::WriteOnly);
        broken.write(bytes);
        return QUrl::fromLocalFile(broken.fileName());
    }
    // Changes what the desktop shows behind the service's back, without a log line, as another
    // workspace would.
    void showOnDesktop(const QString& key, const QString& colour) { backend->shown.insert(key, file(colour)); }
    // Publishes a list with this single entry, so the other monitor is not mentioned in it.
    void publish(const QString& key, const std::optional<QUrl>& url) { player->publish({DesktopEntry{url, key, key == "1"}}); }
    void advance(std::chrono::milliseconds by) { scheduler->advanceBy(by); }
    std::vector<std::string> takeLog()
    {
        const std::vector<std::string> lines = toStd(log);
        log.clear();
        return lines;
    }
};

} // namespace

TEST_F(DesktopPush, AChangeFadesFromWhatTheDesktopShowsAndSetsAfterAFifthOfASecond)
{
    showOnDesktop("1", red);
    start();
    publish("1", picture(green));
    // One millisecond short of the set: the window is up and fading, but neither the backend nor
    // the recorded date has changed.
    advance(199ms);
    EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + green}));
    EXPECT_FALSE(settings->lastWallpaperChangeDate());
    const Date before = Date::now();
    advance(1ms);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));
    ASSERT_TRUE(settings->lastWallpaperChangeDate());
    EXPECT_GE(*settings->lastWallpaperChangeDate(), before);
    // 200 ms plus 1800 ms makes 2 s, by which time the fade is over and its window closed.
    advance(1800ms);
    EXPECT_EQ(takeLog(), toStd({"close 1"}));

    // The same picture again does nothing.
    publish("1", picture(green));
    advance(3s);
    EXPECT_TRUE(takeLog().empty());
}

// The monitors change during a fade: one over a monitor that moved or changed size ends once its
// picture is set, so the desktop's picture fitted to the monitor as it is shows at once; one over
// a monitor that stayed goes on.
TEST_F(DesktopPush, AFadeEndsWhenItsMonitorChanges)
{
    showOnDesktop("1", red);
    showOnDesktop("2", red);
    start();
    // The geometry has to change before the notification, since the service reads the list anew.
    // Advancing by 0 ms then runs what is due without moving the clock.
    const auto changeMonitor = [&](int index, const QRect& geometry) {
        monitors[index].geometry = geometry;
        monitorChanges.onNext(rx::Unit());
        advance(0ms);
    };

    // Halfway: the fade ends there and then.
    publish("1", picture(green));
    advance(1s);
    EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + green, "set 1 " + name(green), "all 1 " + name(green)}));
    changeMonitor(0, {0, 0, 40, 30});
    EXPECT_EQ(takeLog(), toStd({"end 1", "close 1"}));
    // Runs past the time at which the fade would have ended by itself: the window must not be
    // closed a second time.
    advance(3s);
    EXPECT_TRUE(takeLog().empty());

    // Before the set: the fade ends with it.
    publish("2", picture(blue));
    advance(100ms);
    // At 100 ms the set is still to come, so the fade is not cut yet; ending it now would uncover
    // the old red picture. The end follows the set at 200 ms.
    changeMonitor(1, {40, 0, 40, 30});
    EXPECT_EQ(takeLog(), toStd({"show 2 " + red, "fade 2 " + blue}));
    advance(100ms);
    EXPECT_EQ(takeLog(), toStd({"set 2 " + name(blue), "all 2 " + name(blue), "end 2", "close 2"}));

    // Another monitor changed: the fade goes on.
    publish("1", picture(blue));
    advance(1s);
    // Only the second monitor changes, so the first one's window closes after its full 2 s and the
    // log has no `end 1`.
    changeMonitor(1, {40, 0, 32, 20});
    advance(1s);
    EXPECT_EQ(takeLog(), toStd({"show 1 " + green, "fade 1 " + blue, "set 1 " + name(blue), "all 1 " + name(blue),
                                "close 1"}));
}

TEST_F(DesktopPush, EntriesAndFirstPicturesWithoutAFade)
{
    start();
    // Unknown screen, no picture: skipped. Nothing shown on the desktop: set without a window.
    player->publish({DesktopEntry{picture(red), "9", false}, DesktopEntry{std::nullopt, "2", false},
                     DesktopEntry{picture(green), "1", true}});
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));

    // A desktop file that cannot be read counts as none.
    backend->shown.insert("2", dirs.root() + "/gone.png");
    // The map names a file that was never written, so there is no old picture to fade from.
    publish("2", picture(blue));
    advance(5s);
    EXPECT_EQ(takeLog(), toStd({"set 2 " + name(blue), "all 2 " + name(blue)}));
}

TEST_F(DesktopPush, AFirstPictureIsMadeReadyWhileTheSetWaits)
{
    // Makes the fake log its prepare calls too; the other tests leave this off and expect no such
    // lines.
    backend->logPrepares = true;
    start();
    publish("1", picture(green));
    advance(1ms);
    EXPECT_EQ(takeLog(), toStd({"prepare 1 " + name(green)}));
    // 1 ms plus 199 ms reaches the 200 ms of the set, so the preparation came well before it.
    advance(199ms);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));
}

TEST_F(DesktopPush, AnOvertakenChangeIsNeitherSetNorRecorded)
{
    showOnDesktop("1", red);
    start();
    // Overtaken while decoding: the first never shows.
    publish("1", picture(green));
    // The clock does not move between the two publishes, so the second arrives before the first
    // has got as far as a window.
    publish("1", picture(blue));
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + blue, "set 1 " + name(blue), "all 1 " + name(blue),
                                      "close 1"}));

    // Overtaken after its window showed: its fade runs on, its set is skipped.
    publish("1", picture(green));
    // Green's window is up, and its set is still 100 ms away when red arrives.
    advance(100ms);
    publish("1", picture(red));
    advance(3s);
    // Both fades start from blue, because green was never set and the desktop still showed blue.
    // Each of the two windows closes at its own end, hence two close lines.
    EXPECT_EQ(takeLog(), toStd({"show 1 " + blue, "fade 1 " + green, "show 1 " + blue, "fade 1 " + red,
                                      "set 1 " + name(red), "all 1 " + name(red), "close 1", "close 1"}));
}

TEST_F(DesktopPush, ABrokenOldPictureStillChangesTheDesktop)
{
    backend->shown.insert("1", brokenPicture("old.png", "not a picture").toLocalFile());
    start();
    publish("1", picture(green));
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));
    EXPECT_TRUE(settings->lastWallpaperChangeDate());
}

TEST_F(DesktopPush, ABrokenNewPictureChangesNothingAndIsTriedAgainOnceRepaired)
{
    showOnDesktop("1", red);
    start();
    const QByteArray png = test::encodedPicture(QImage(16, 8, QImage::Format_RGB32), "PNG");
    // Three ways to be undecodable: no bytes at all, a valid file cut in half, and a header
    // claiming 90000 x 90000 pixels, which at four bytes each would take about 32 GB.
    const struct {
        const char* file;
        QByteArray bytes;
    } broken[] = {{"empty.png", {}}, {"truncated.png", png.left(png.size() / 2)}, {"huge.png", test::pngClaiming(90000, 90000)}};
    for (const auto& c : broken) {
        const QUrl url = brokenPicture(c.file, c.bytes);
        publish("1", url);
        advance(3s);
        EXPECT_TRUE(takeLog().empty()) << c.file;

        // The same URL now holds a good blue picture. Publishing it again must work, so the failed
        // attempt may not be remembered as the picture in place.
        QImage repaired(16, 8, QImage::Format_RGB32);
        repaired.fill(Qt::blue);
        repaired.save(url.toLocalFile(), "PNG");
        publish("1", url);
        advance(3s);
        EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + blue, "set 1 " + QString(c.file),
                                          "all 1 " + QString(c.file), "close 1"}))
            << c.file;
        // Brings both the desktop and the service back to red and drops the log, so the next case
        // starts from the same state.
        showOnDesktop("1", red);
        publish("1", picture(red));
        advance(3s);
        takeLog();
    }
}

TEST_F(DesktopPush, ARefusedSetIsNotRecordedAndIsTriedAgain)
{
    start();
    backend->refuse = true;
    publish("1", picture(green));
    advance(3s);
    // The refused attempt is logged, but no `all` line follows it.
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green) + " refused"}));
    EXPECT_FALSE(settings->lastWallpaperChangeDate());

    backend->refuse = false;
    // The same URL as before: a picture that was set would be skipped here, a refused one must be
    // tried again.
    publish("1", picture(green));
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));
    EXPECT_TRUE(settings->lastWallpaperChangeDate());
}

TEST_F(DesktopPush, WorkspaceSwitchesReapplyWhereTheDesktopShowsSomethingElse)
{
    showOnDesktop("1", red);
    showOnDesktop("2", red);
    start();
    player->publish({DesktopEntry{picture(green), "1", true}, DesktopEntry{picture(blue), "2", false}});
    advance(3s);
    takeLog();

    // Another workspace still shows red on the first monitor; the second already shows blue.
    showOnDesktop("1", red);
    backend->workspaces.onNext({});
    advance(3s);
    // Nothing is logged for monitor 2, since its entry in `shown` already matches the published
    // picture.
    EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + green, "set 1 " + name(green),
                                      "all 1 " + name(green), "close 1"}));

    // Off: workspace switches are ignored, a window leaving full screen re-applies; from any sender.
    settings->setSupportAllDesktops(false);
    // The desktop has to differ from the published picture again, or an empty log would prove
    // nothing about the setting.
    showOnDesktop("1", red);
    backend->workspaces.onNext({});
    advance(3s);
    EXPECT_TRUE(takeLog().empty());
    QObject someone;
    // Posted with an arbitrary sender, whereas the notifications below have none: both must be
    // heard.
    NotificationCenter::defaultCenter().post(kit::notification::windowDidExitFullScreen, &someone);
    advance(3s);
    // Only the number of lines is checked: five, as for the show, fade, set, all and close of a
    // full change.
    EXPECT_EQ(takeLog().size(), 5);
    showOnDesktop("1", red);
    // Entering full screen must not re-apply although the desktop shows red; the exit below finds
    // that same difference and does.
    NotificationCenter::defaultCenter().post(toString(FullScreenDetectorNotifications::applicationDidEnterFullScreen));
    advance(3s);
    EXPECT_TRUE(takeLog().empty());
    NotificationCenter::defaultCenter().post(toString(FullScreenDetectorNotifications::applicationDidExitFullScreen));
    advance(3s);
    EXPECT_EQ(takeLog().size(), 5);
}

TEST_F(DesktopPush, AnUpdateDuringAReapplyRunsWhenTheReapplyEnds)
{
    showOnDesktop("1", red);
    showOnDesktop("2", red);
    start();
    player->publish({DesktopEntry{picture(green), "1", true}, DesktopEntry{picture(green), "2", false}});
    advance(3s);
    takeLog();

    // Both monitors re-apply; the first one's old picture is broken, so its re-apply ends at once.
    backend->shown.insert("1", brokenPicture("broken.png", "x").toLocalFile());
    showOnDesktop("2", red);
    backend->workspaces.onNext({});
    // Halfway to the sets at 200 ms: monitor 1 has no window because its old picture is
    // unreadable, and monitor 2 is already fading.
    advance(100ms);
    EXPECT_EQ(takeLog(), toStd({"show 2 " + red, "fade 2 " + green}));
    // Meanwhile the player moves the second monitor on: it waits for that monitor's fade.
    publish("2", picture(blue));
    advance(5s);
    // Monitor 1 is set at 200 ms. Monitor 2's green set is skipped because blue overtook it, so
    // its second fade starts from red again, and only after `close 2`. Two fades of 2 s in a row
    // fit into the 5.1 s that have passed.
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green), "close 2", "show 2 " + red,
                                      "fade 2 " + blue, "set 2 " + name(blue), "all 2 " + name(blue), "close 2"}));
    EXPECT_EQ(backend->shown.value("2"), file(blue));
}

TEST_F(DesktopPush, WithoutOverlaysEveryChangeIsSetDirectly)
{
    showOnDesktop("1", red);
    // Leaves the overlay factory empty: red is on the desktop and readable, yet no window may
    // appear.
    start(false);
    publish("1", picture(green));
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(green), "all 1 " + name(green)}));
}

TEST_F(DesktopPush, TheComingChangeIsDecodedBeforeTheTickAndDroppedAfterIt)
{
    showOnDesktop("1", red);
    start();
    // Red is already on the desktop, so this adds nothing to the log, which is first taken after
    // the change to green.
    publish("1", picture(red));
    cachory->put("next", picture(green));
    player->changesSubject.onNext(RollChanges{{}, {test::wallpaper("next", 1)}});
    // The next change is due in 10 s; advancing 7.5 s stops 2.5 s before it, when the coming
    // picture must already be decoded.
    player->statusSubject.onNext(PlayerStatus::playing(Date::now().addingSeconds(10)));
    advance(7500ms);
    // Both files break after the decode ahead: the change still fades between the two pictures.
    for (const QString& colour : {red, green}) {
        // Opening with truncation empties the file. `picture` finds it in place and returns the
        // same URL without painting it again.
        QFile broken(file(colour));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    }
    publish("1", picture(green));
    advance(3s);
    EXPECT_EQ(takeLog(), toStd({"show 1 " + red, "fade 1 " + green, "set 1 " + name(green), "all 1 " + name(green),
                                "close 1"}));
    // Once the change is over nothing decoded is kept: neither broken file decodes now.
    publish("1", picture(red));
    advance(3s);
    // The missing show and fade lines are the proof: had both decoded pictures been kept, the log
    // would start with a fade from green to red.
    EXPECT_EQ(takeLog(), toStd({"set 1 " + name(red), "all 1 " + name(red)}));
}
