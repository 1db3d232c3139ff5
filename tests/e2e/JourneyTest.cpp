/*
 * Plays whole user journeys and judges them from outside the program: by the stage lines it
 * prints, the windows and desktop picture on the X server, the names on the session bus and the
 * exit status. Most tests prepare a home and a service, start a Child, then repeat three steps:
 * wait for a stage, check, send the go-ahead. The child holds still at such a stage, so checks and
 * outside changes belong before the go-ahead. The XEmbed test starts the built program instead and
 * drives it through its window and signals. The last test has whole journeys killed and looks for
 * processes left behind.
 */
#include "JourneyFixture.h"
#include "support/TestSupport.h"
#include "support/ChildProcess.h"
#include "support/DismissingSecretService.h"
#include "support/KilledRun.h"
#include "support/StopProcess.h"
#include "support/X11Probe.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <memory>

namespace velora {
namespace {

using e2e::CatalogueServer;
using e2e::Home;

using namespace std::chrono_literals;

// Serves as both the bus name and the interface name of the tray watcher.
const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
// SetUp takes an owner of this name as a sign that the program is already running.
const QString kProgramBus = QStringLiteral("com.oxlune.Velora");

// Saved where VELORA_E2E_SHOTS names a folder.
void shot(const QImage& image, const QString& name)
{
    // Without the variable nothing is saved; no check depends on the files. With VELORA_E2E_IMPORT
    // set, `image` is ignored and the whole screen is taken, so a shot of the desktop picture then
    // shows the windows over it too.
    const QString folder = qEnvironmentVariable("VELORA_E2E_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    // As a person would take it, where asked: the X server's own root window.
    if (qEnvironmentVariableIsSet("VELORA_E2E_IMPORT"))
        test::ChildProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                      folder + QLatin1Char('/') + name});
    else
        image.save(folder + QLatin1Char('/') + name);
}

// The small picture the comparison is made on.
QImage thumbnail(const QImage& image)
{
    // At 32 by 18, smooth scaling averages away fine differences left by compression and
    // rescaling. The proportions may be ignored because pictureShown first brings both images to
    // the same size.
    return image.convertToFormat(QImage::Format_RGB32).scaled(32, 18, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The picture as it fills a screen of `size`: scaled to cover it, the overflow cut evenly.
QImage aspectFilled(const QImage& picture, QSize size)
{
    // For a 4000x3000 picture on a 1920x1080 screen the larger factor, 0.48, wins: it becomes
    // 1920x1440, and 180 rows are cut from the top and from the bottom.
    const QImage scaled = picture.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - size.width()) / 2, (scaled.height() - size.height()) / 2, size.width(), size.height());
}

// The mean distance of a colour channel, from 0 for equal images to 255. A pixel (10, 20, 30)
// against (13, 20, 24) adds 3 + 0 + 6 = 9, which is 3 per channel. Both images must have the same
// size and at least one pixel.
double meanDifference(const QImage& a, const QImage& b)
{
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// Which of the pictures the image shows, within a tolerance; empty for none.
QString pictureShown(const QImage& image, const std::map<QString, QImage>& pictures)
{
    if (image.isNull())
        return {};
    const QImage small = thumbnail(image);
    QString best;
    // The tolerance is also the first value to beat: with differences of 15, 7 and 9 the second
    // picture is chosen, with 15 and 12 none is. On a tie the earlier id stays.
    double bestDifference = 12;
    for (const auto& [id, picture] : pictures) {
        // Each picture is cut to the captured image's own size, so it is compared as the program
        // would have to show it on that screen.
        const double difference = meanDifference(small, thumbnail(aspectFilled(picture, image.size())));
        if (difference < bestDifference) {
            bestDifference = difference;
            best = id;
        }
    }
    return best;
}

// The program's process running a scripted user (see JourneyDriver.h).
struct Child {
    void start(const QString& script, const QProcessEnvironment& environment)
    {
        QProcessEnvironment env = environment;
        // The welcome page is a web page, whose engine refuses its sandbox as root.
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
        // Keeps the web engine's drawing off the graphics hardware, which a virtual display may
        // lack.
        env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
        process.setProcessEnvironment(env);
        // Standard output stays a pipe, as the stage lines are read from it; error output passes
        // through to the test's own.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // The child is this same executable, started again with the argument that selects a
        // scripted user.
        process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--journey-child"), script});
    }
    // An ASSERT returns from the test in mid-journey; the child is then stopped here.
    ~Child() { test::stopProcess(process); }

    // Waits for the stage's line; its "key=value" words land in `values`.
    bool reached(const QString& stage, std::chrono::milliseconds bound = 90s)
    {
        // On failure the screen is captured at once, before the test returns and the destructor
        // stops the child.
        const bool ok = awaitLine(stage, bound);
        if (!ok)
            shot(test::X11Probe().root(), QStringLiteral("failed-%1.png").arg(stage));
        return ok;
    }
    // Collects stage lines and picks out the one asked for. Lines of other stages stay in `lines`,
    // so one that came early is still found by a later call. The result is true only if the child
    // is still running when the wait ends.
    bool awaitLine(const QString& stage, std::chrono::milliseconds bound)
    {
        return test::waitUntil(
            [&] {
                // Drains what has arrived on each poll. "e2e: explore sections=4 featured=1" is
                // kept without its first five characters; other output is just echoed.
                while (process.canReadLine()) {
                    const QString line = QString::fromUtf8(process.readLine()).trimmed();
                    std::fprintf(stderr, "child: %s\n", line.toUtf8().constData());
                    if (line.startsWith(QLatin1String("e2e: ")))
                        lines << line.mid(5);
                }
                for (const QString& line : lines)
                    if (line.section(QLatin1Char(' '), 0, 0) == stage) {
                        // Replaces the values of the stage before, so check those before waiting
                        // for the next. This comes ahead of the removal below because `line`
                        // refers to the list's own element.
                        values.clear();
                        // Words are split at spaces, so a value cannot hold one; the notice text
                        // arrives percent-encoded for that reason. Only the first equals sign
                        // separates: a=b=c gives key a and value b=c.
                        for (const QString& word : line.split(QLatin1Char(' ')).mid(1))
                            values[word.section(QLatin1Char('='), 0, 0)] = word.section(QLatin1Char('='), 1);
                        // Taken out so that a later wait for the same stage needs a new line. The
                        // return right after keeps the loop from going on over the changed list.
                        lines.removeOne(line);
                        return true;
                    }
                // A child that ended with nothing left to read ends the wait early; the state test
                // after the wait then turns this into a failure.
                return process.state() == QProcess::NotRunning && !process.canReadLine();
            },
            bound) && process.state() != QProcess::NotRunning;
    }
    // One line for each stage at which the script waits.
    void goAhead() { process.write("\n"); }
    // Tells only that the process ended, not how. A script that ran out of time ends as well, with
    // status 3, which the callers' exit code checks catch.
    bool exited(std::chrono::milliseconds bound = 60s)
    {
        return test::waitUntil([&] { return process.state() == QProcess::NotRunning; }, bound);
    }

    test::ChildProcess process;
    // Stage lines read but not yet asked for.
    QStringList lines;
    // The words of the stage last reached. Looking up a missing key with [] gives an empty string,
    // with at() an exception.
    std::map<QString, QString> values;
};

bool busNameTaken(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name).value();
}

// If the watcher is not there the result is an invalid variant, which reads as false or as an
// empty list, so a poll simply goes on.
QVariant watcherProperty(const char* name)
{
    QDBusInterface watcher(kWatcher, QStringLiteral("/StatusNotifierWatcher"), kWatcher);
    return watcher.property(name);
}

// The standalone tray's own top-level window.
unsigned long trayWindow(const test::X11Probe& probe)
{
    // Looked up anew at each call, as the window may be mapped late. The width leaves out small
    // windows of the same title; 0 is no valid X window id and so can stand for none.
    for (unsigned long window : probe.children())
        if (probe.title(window) == QLatin1String("gtk-sni-tray-standalone") && probe.isViewable(window) &&
            probe.window(window).width() > 100)
            return window;
    return 0;
}

// Something other than the bar's plain colour is drawn in it: an icon.
bool showsAnIcon(const QImage& bar)
{
    if (bar.isNull())
        return false;
    int drawn = 0;
    // The bar's own colour is taken from the middle of its right edge, which must therefore be
    // free of icons. More than 40 pixels have to differ, so a few stray ones do not pass for an
    // icon.
    const QRgb plain = bar.pixel(bar.width() - 1, bar.height() / 2);
    for (int y = 0; y < bar.height(); ++y)
        for (int x = 0; x < bar.width(); ++x)
            drawn += bar.pixel(x, y) != plain;
    return drawn > 40;
}

// The width keeps a small window with the program's title, as a tray icon might have, from being
// taken for the main window.
unsigned long topLevelTitled(const test::X11Probe& probe, const QString& title)
{
    for (unsigned long window : probe.children())
        if (probe.title(window) == title && probe.isViewable(window) && probe.window(window).width() > 100)
            return window;
    return 0;
}

// A desktop's StatusNotifierItem host on the session bus: the watcher and a standalone tray.
struct StatusNotifierHost {
    // Only the watcher starts here; the tray follows in ready(), which a test has to call before
    // it starts the program.
    StatusNotifierHost()
    {
        watcher.start(QStringLiteral("status-notifier-watcher"), {});
        tray.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tray.setStandardOutputFile(QProcess::nullDevice());
    }
    bool ready()
    {
        // The tray registers itself with the watcher, so the watcher must own its name before the
        // tray starts.
        if (!test::waitUntil([] { return busNameTaken(kWatcher); }, 30s))
            return false;
        tray.start(QStringLiteral("gtk-sni-tray-standalone"), {});
        // A program looking for a tray asks the watcher whether a host is registered, so the
        // journey begins only once that is true.
        return test::waitUntil([] { return watcherProperty("IsStatusNotifierHostRegistered").toBool(); }, 30s);
    }
    ~StatusNotifierHost()
    {
        test::stopProcess(tray);
        test::stopProcess(watcher);
        // The XEmbed test demands a bus without a watcher, so the name must be gone before another
        // test begins.
        test::waitUntil([] { return !busNameTaken(kWatcher); }, 10s);
    }
    test::ChildProcess watcher;
    test::ChildProcess tray;
};

class Journey : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
        // With one running already, a second start would bring that one's window back and end, as
        // the XEmbed test shows, and the journey would watch the wrong process.
        ASSERT_FALSE(busNameTaken(kProgramBus)) << "Velora already runs on this bus";
    }

    // Waits until the desktop shows one of the pictures other than `previous`; its id.
    QString awaitPicture(const std::map<QString, QImage>& pictures, const QString& previous = {})
    {
        QString shown;
        test::waitUntil(
            [&] {
                // A moment with no known picture does not count as a change. With `previous` A,
                // the readings A, A, none, B end the wait at B.
                shown = pictureShown(probe.background(), pictures);
                return !shown.isEmpty() && shown != previous;
            },
            60s);
        std::fprintf(stderr, "desktop: %s after %s\n", qPrintable(shown), qPrintable(previous));
        // After a timeout `shown` is either empty or still `previous`; both come back as an empty
        // string.
        return shown != previous ? shown : QString();
    }

    test::X11Probe probe;
    Home home;
};

// Two launches share one home: what the first stores while the service runs is all the second has
// to go on when it is down.
TEST_F(Journey, ANewUserFillsTheRollAndQuitsThenTheProgramComesBackOffline)
{
    // Up before the program, so its icon finds a host, and declared before the child, so it is
    // taken down after it.
    StatusNotifierHost host;
    ASSERT_TRUE(host.ready()) << "the watcher reports no host";
    CatalogueServer server;
    server.start(true);
    // Loaded into memory once and compared with the desktop in both halves.
    const auto pictures = server.pictures(QStringLiteral("Mountain Mornings"));
    ASSERT_EQ(pictures.size(), 4u);
    // A short interval, so that a tick falls well within the wait of awaitPicture. isFirstLaunch
    // is left unset here, as this journey begins at the welcome page.
    home.setSettings({{QStringLiteral("rotateInterval"), 4.0}});

    // Outlives the first child: the second launch must bring this very picture back.
    QString lastShown;
    {
        Child child;
        child.start(QStringLiteral("first"), home.environment(server.url));
        ASSERT_TRUE(child.reached(QStringLiteral("welcome")));
        ASSERT_TRUE(child.reached(QStringLiteral("explore")));
        EXPECT_EQ(child.values[QStringLiteral("sections")], QStringLiteral("4")) << "the server's four sections";
        EXPECT_EQ(child.values[QStringLiteral("featured")], QStringLiteral("1"));
        // The icon registers over the bus in its own time, so the list is polled.
        ASSERT_TRUE(test::waitUntil(
            [] {
                const QStringList items = watcherProperty("RegisteredStatusNotifierItems").toStringList();
                return !items.isEmpty();
            },
            30s))
            << "the watcher lists no item";
        ASSERT_NE(trayWindow(probe), 0ul);
        // Brought to the front so that the main window does not cover the bar when it is captured.
        probe.raise(trayWindow(probe));
        EXPECT_TRUE(test::waitUntil([&] { return showsAnIcon(probe.window(trayWindow(probe))); }, 30s))
            << "the tray shows no icon";
        const unsigned long window = topLevelTitled(probe, QStringLiteral("Velora"));
        EXPECT_NE(window, 0ul) << "no main window mapped";
        shot(probe.root(), QStringLiteral("1-explore.png"));
        child.goAhead();

        ASSERT_TRUE(child.reached(QStringLiteral("collection")));
        shot(probe.root(), QStringLiteral("2-collection.png"));
        child.goAhead();

        ASSERT_TRUE(child.reached(QStringLiteral("roll")));
        EXPECT_EQ(child.values[QStringLiteral("items")], QStringLiteral("4"));
        shot(probe.root(), QStringLiteral("3-roll.png"));
        // Any picture of the collection will do first; the next wait asks for a different one,
        // which shows that the rotation runs. The child is held at the Roll meanwhile.
        const QString first = awaitPicture(pictures);
        ASSERT_FALSE(first.isEmpty()) << "no picture of the collection on the desktop";
        const QString second = awaitPicture(pictures, first);
        ASSERT_FALSE(second.isEmpty()) << "the tick set no other picture";
        shot(probe.background(), QStringLiteral("4-desktop-after-tick.png"));
        child.goAhead();

        // No go-ahead follows this stage: the script answers the question by itself and the
        // program ends.
        ASSERT_TRUE(child.reached(QStringLiteral("ask-to-keep")));
        ASSERT_TRUE(child.exited());
        EXPECT_EQ(child.process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(child.process.exitCode(), 0);
        // Read after the exit on purpose: an X client's pixmaps normally go when it disconnects,
        // so the desktop picture has to be set in a way that outlasts the program.
        lastShown = pictureShown(probe.background(), pictures);
        EXPECT_FALSE(lastShown.isEmpty()) << "the picture left the desktop with the program";
        // The background is what is recorded as the desktop picture, the root what the screen
        // really shows; they have to agree.
        EXPECT_EQ(pictureShown(probe.root(), pictures), lastShown) << "the screen shows the picture";
        shot(probe.root(), QStringLiteral("5-after-quit.png"));
    }

    // Offline, over a plain desktop: the last picture comes back, and a later tick takes the next
    // one from the cache.
    test::stopProcess(server.process);
    // Covers the picture the first run left, so that a picture seen later must have been set by
    // the second run. The next line makes sure that this colour matches none of them.
    probe.setForeignBackground(QColor(0x20, 0x40, 0x60));
    ASSERT_TRUE(pictureShown(probe.background(), pictures).isEmpty());
    // Longer than before, to leave time to see the restored picture before a tick replaces it.
    home.setSettings({{QStringLiteral("rotateInterval"), 8.0}});
    Child again;
    // The service is stopped but its address is still passed, so requests go to a port where it no
    // longer answers.
    again.start(QStringLiteral("again"), home.environment(server.url));
    // Awaited before the stages, because the restored picture is due at start and a tick would
    // soon put another in its place.
    EXPECT_EQ(awaitPicture(pictures), lastShown) << "the desktop was not restored";
    ASSERT_TRUE(again.reached(QStringLiteral("explore")));
    EXPECT_EQ(again.values[QStringLiteral("sections")], QStringLiteral("4")) << "the stored catalogue";
    probe.raise(trayWindow(probe));
    shot(probe.root(), QStringLiteral("6-offline.png"));
    again.goAhead();
    ASSERT_TRUE(again.reached(QStringLiteral("roll")));
    EXPECT_EQ(again.values[QStringLiteral("items")], QStringLiteral("4"));
    // A picture other than the restored one, with no service to fetch it from, has to come from
    // what the first run stored.
    EXPECT_FALSE(awaitPicture(pictures, lastShown).isEmpty()) << "no cached picture at the tick";
    again.goAhead();
    ASSERT_TRUE(again.exited());
    EXPECT_EQ(again.process.exitCode(), 0);
}

// Signed in, a user makes a collection a favourite and quits; the service stops with the program
// and starts with the next launch, as scripts/run does: the heart is still filled and Favorites
// lists the collection, once the service has answered.
TEST_F(Journey, AFavouriteIsStillOneWhenTheServiceAndTheProgramStartAgain)
{
    CatalogueServer server;
    server.start(true);
    // Copied now, as the restart below empties the output it is read from.
    const QString token = server.token();
    ASSERT_FALSE(token.isEmpty()) << server.output.toStdString();
    // Without this the program would open on the welcome page, which this script does not expect.
    home.setSettings({{QStringLiteral("isFirstLaunch"), false}});
    // Reads the address at each call, so the second launch gets the one announced by the restarted
    // service.
    const auto environment = [&] {
        QProcessEnvironment env = home.environment(server.url);
        env.insert(QStringLiteral("VELORA_E2E_TOKEN"), token);
        return env;
    };
    {
        Child child;
        child.start(QStringLiteral("favourite"), environment());
        ASSERT_TRUE(child.reached(QStringLiteral("liked")));
        EXPECT_EQ(child.values[QStringLiteral("heart")], QStringLiteral("1"));
        shot(probe.root(), QStringLiteral("favourite-1-liked.png"));
        child.goAhead();
        ASSERT_TRUE(child.reached(QStringLiteral("favorites")));
        EXPECT_EQ(child.values[QStringLiteral("listed")], QStringLiteral("1"));
        shot(probe.root(), QStringLiteral("favourite-2-favorites.png"));
        // Quit: the program may ask whether to keep running, and is told no.
        child.goAhead();
        ASSERT_TRUE(child.exited());
        EXPECT_EQ(child.process.exitCode(), 0);
    }

    test::stopProcess(server.process);
    // Same folder and port, and no new catalogue generated, so the like has to survive in what the
    // service and the home kept.
    server.start(false, true);
    Child again;
    again.start(QStringLiteral("favourite-again"), environment());
    ASSERT_TRUE(again.reached(QStringLiteral("favorites")));
    EXPECT_EQ(again.values[QStringLiteral("listed")], QStringLiteral("1")) << "Favorites does not list the collection";
    shot(probe.root(), QStringLiteral("favourite-3-favorites-again.png"));
    again.goAhead();
    ASSERT_TRUE(again.reached(QStringLiteral("collection")));
    EXPECT_EQ(again.values[QStringLiteral("heart")], QStringLiteral("1")) << "the heart is clear";
    shot(probe.root(), QStringLiteral("favourite-4-heart-again.png"));
    again.goAhead();
    ASSERT_TRUE(again.exited());
    EXPECT_EQ(again.process.exitCode(), 0);
}

// What the notice over the window said, as the child reported it.
QString noticeOf(const Child& child)
{
    // find is used because the child is const and a stage may carry no notice. The text is
    // decoded: was%20not%20kept becomes "was not kept".
    const auto found = child.values.find(QStringLiteral("notice"));
    return found == child.values.end() ? QString() : QUrl::fromPercentEncoding(found->second.toLatin1());
}

// Desktops signed in to one account, whose password another desktop changes, which ends every
// other sign-in: the next call refused here ends the sign-in here as a sign-out does (no token, no
// heart, no favourite), and a notice says why and, after a like or a delete, that it was not kept.
TEST_F(Journey, ASignInEndedOnAnotherDesktopEndsHereAtALikeADeleteAndAtTheNextStart)
{
    const QString title = QStringLiteral("Mountain Mornings");
    // Checks both ways: the notice must speak of a lost change when one was made and must not when
    // none was. at() throws if the stage left out a value, so a missing report cannot pass for 0.
    const auto expectEnded = [](const Child& child, bool changeLost) {
        const QString said = noticeOf(child);
        EXPECT_TRUE(said.contains(QStringLiteral("ended on this computer")) &&
                    said.contains(QStringLiteral("account changed elsewhere")))
            << "no notice says why the sign-in ended: '" << said.toStdString() << "'";
        EXPECT_TRUE(said.contains(QStringLiteral("Sign in again to bring your Favorites back"))) << said.toStdString();
        EXPECT_EQ(said.contains(QStringLiteral("was not kept")), changeLost) << said.toStdString();
        EXPECT_EQ(child.values.at(QStringLiteral("token")), QStringLiteral("0")) << "the dead token is still held";
        EXPECT_EQ(child.values.at(QStringLiteral("liked")), QStringLiteral("0")) << "the hearts are still filled";
    };
    // Takes the home as an argument, as the blocks below use different ones. The server must have
    // been started with `generate`, which prints the token.
    const auto environment = [](const Home& home, const CatalogueServer& server) {
        QProcessEnvironment env = home.environment(server.url);
        env.insert(QStringLiteral("VELORA_E2E_TOKEN"), server.token());
        return env;
    };
    {
        SCOPED_TRACE("a like");
        // Each block has a service of its own, so a password changed in one does not touch the
        // sign-in of the next.
        CatalogueServer server;
        server.start(true);
        home.setSettings({{QStringLiteral("isFirstLaunch"), false}});
        Child child;
        child.start(QStringLiteral("ended-like"), environment(home, server));
        ASSERT_TRUE(child.reached(QStringLiteral("collection")));
        EXPECT_EQ(child.values[QStringLiteral("heart")], QStringLiteral("0"));
        // Changed while the child waits with the collection open, so it still takes itself for
        // signed in; the like that follows is the first call to be refused.
        ASSERT_EQ(server.changePassword(server.token(), server.password(), QStringLiteral("changed elsewhere")), 200);
        child.goAhead();
        ASSERT_TRUE(child.reached(QStringLiteral("ended")));
        shot(probe.root(), QStringLiteral("ended-1-like.png"));
        expectEnded(child, true);
        child.goAhead();
        ASSERT_TRUE(child.exited());
    }
    {
        SCOPED_TRACE("a delete from Favorites");
        CatalogueServer server;
        server.start(true);
        // The like is made directly at the service before the program starts, so that Favorites
        // has something to delete.
        ASSERT_EQ(server.like(server.token(), server.collectionId(title)), 200);
        // A fresh home, free of what the block before stored. It is declared before the child so
        // that its folders outlast the process.
        Home desktop;
        desktop.setSettings({{QStringLiteral("isFirstLaunch"), false}});
        Child child;
        child.start(QStringLiteral("ended-delete"), environment(desktop, server));
        ASSERT_TRUE(child.reached(QStringLiteral("favorites")));
        EXPECT_EQ(child.values[QStringLiteral("listed")], QStringLiteral("1"));
        ASSERT_EQ(server.changePassword(server.token(), server.password(), QStringLiteral("changed elsewhere")), 200);
        child.goAhead();
        ASSERT_TRUE(child.reached(QStringLiteral("ended")));
        shot(probe.root(), QStringLiteral("ended-2-delete.png"));
        expectEnded(child, true);
        // Reported on the same stage, so it is checked before the next wait replaces the values.
        EXPECT_EQ(child.values[QStringLiteral("listed")], QStringLiteral("0")) << "Favorites still lists the collection";
        child.goAhead();
        ASSERT_TRUE(child.exited());
    }
    {
        SCOPED_TRACE("the next start");
        CatalogueServer server;
        server.start(true);
        Home desktop;
        desktop.setSettings({{QStringLiteral("isFirstLaunch"), false}});
        {
            // This run ends completely before the password changes, so only the next start can
            // find out.
            Child child;
            child.start(QStringLiteral("favourite"), environment(desktop, server));
            ASSERT_TRUE(child.reached(QStringLiteral("liked")));
            child.goAhead();
            ASSERT_TRUE(child.reached(QStringLiteral("favorites")));
            child.goAhead();
            ASSERT_TRUE(child.exited());
        }
        ASSERT_EQ(server.changePassword(server.token(), server.password(), QStringLiteral("changed elsewhere")), 200);
        Child again;
        // The same token is passed again: it is read from the service's printed output, which a
        // password change does not alter, though the service now refuses it.
        again.start(QStringLiteral("ended-start"), environment(desktop, server));
        ASSERT_TRUE(again.reached(QStringLiteral("ended")));
        shot(probe.root(), QStringLiteral("ended-3-start.png"));
        // Nothing was being changed when the sign-in ended, so the notice must not mention a loss.
        expectEnded(again, false);
        again.goAhead();
        ASSERT_TRUE(again.reached(QStringLiteral("favorites")));
        EXPECT_EQ(again.values[QStringLiteral("listed")], QStringLiteral("0")) << "Favorites lists what the dead sign-in kept";
        again.goAhead();
        ASSERT_TRUE(again.exited());
    }
}

// The keyring holds the sign-in but its unlock prompt is dismissed at start: this run is signed
// out, and the notice says so and how to keep the sign-in.
TEST_F(Journey, AKeyringLeftLockedAtStartStartsSignedOutAndSaysHowToKeepTheSignIn)
{
    // Stands on the bus before the child starts. The attributes are those of the stored sign-in:
    // server, user and type.
    test::DismissingSecretService keyring(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"),
                                          {{QStringLiteral("server"), QStringLiteral("Velora")},
                                           {QStringLiteral("user"), QStringLiteral("token")},
                                           {QStringLiteral("type"), QStringLiteral("plaintext")}});
    home.setSettings({{QStringLiteral("isFirstLaunch"), false}});
    Child child;
    // No token is added to the environment here, so the sign-in has to come from the keyring. No
    // catalogue service is started for this address.
    child.start(QStringLiteral("locked-start"), home.environment(QUrl(QStringLiteral("http://127.0.0.1:9/"))));
    ASSERT_TRUE(child.reached(QStringLiteral("locked")));
    shot(probe.root(), QStringLiteral("keyring-locked.png"));
    // Shows that the keyring was really asked; a run that never tried it would be signed out as
    // well.
    EXPECT_TRUE(keyring.calls().contains(QStringLiteral("Prompt"))) << keyring.calls().join(' ').toStdString();
    const QString said = noticeOf(child);
    EXPECT_TRUE(said.contains(QStringLiteral("Started signed out"))) << "no notice says the run is signed out: '"
                                                                     << said.toStdString() << "'";
    EXPECT_TRUE(said.contains(QStringLiteral("unlock your keyring when Velora next starts")) &&
                said.contains(QStringLiteral("sign in again now")))
        << said.toStdString();
    EXPECT_EQ(child.values.at(QStringLiteral("token")), QStringLiteral("0"));
    child.goAhead();
    ASSERT_TRUE(child.exited());
}

// This user's service stops under a signed-in collection screen: the like that finds it out is
// not kept, and then the heart is shown unavailable, as Edit is, while the banner says why.
TEST_F(Journey, AHeartIsShownUnavailableWhileTheServiceCannotBeReached)
{
    CatalogueServer server;
    server.start(true);
    home.setSettings({{QStringLiteral("isFirstLaunch"), false}});
    QProcessEnvironment env = home.environment(server.url);
    env.insert(QStringLiteral("VELORA_E2E_TOKEN"), server.token());
    Child child;
    child.start(QStringLiteral("offline-like"), env);
    ASSERT_TRUE(child.reached(QStringLiteral("collection")));
    // Stopped only after the collection is on screen, so the program learns of it through the like
    // that the go-ahead sets off.
    test::stopProcess(server.process);
    child.goAhead();
    ASSERT_TRUE(child.reached(QStringLiteral("offline")));
    shot(probe.root(), QStringLiteral("offline-like.png"));
    EXPECT_EQ(child.values[QStringLiteral("banner")], QStringLiteral("1")) << "no banner says the catalogue cannot be reached";
    EXPECT_EQ(child.values[QStringLiteral("filled")], QStringLiteral("0")) << "a like shows that was not kept";
    // Being disabled and looking disabled are reported apart, since a button can refuse clicks and
    // still be drawn as usable.
    EXPECT_EQ(child.values[QStringLiteral("enabled")], QStringLiteral("0"));
    EXPECT_EQ(child.values[QStringLiteral("looks-usable")], QStringLiteral("0")) << "the heart looks as usable as ever";
    child.goAhead();
    ASSERT_TRUE(child.exited());
}

// The shipped binary in an XEmbed tray alone: no watcher on the bus.
TEST_F(Journey, TheProgramInAnXEmbedTrayComesBackForASecondStartAndEndsOnATerminateSignal)
{
    // With a watcher on the bus the program could show its icon there, and the XEmbed way would go
    // untested.
    ASSERT_FALSE(busNameTaken(kWatcher));
    // A display's tray belongs to one owner at a time, so another would compete with the one
    // started here.
    ASSERT_EQ(probe.systemTrayOwner(), 0ul) << "another tray runs on this display";
    test::ChildProcess trayer;
    trayer.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                            QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("32")});
    // The program starts only once there is a tray to embed its icon in.
    ASSERT_TRUE(test::waitUntil([&] { return probe.systemTrayOwner() != 0; }, 30s));
    // A returning user who keeps Velora running when its window closes.
    home.setSettings({{QStringLiteral("isFirstLaunch"), false}, {QStringLiteral("shouldAskToKeepMenuApp"), false},
                      {QStringLiteral("closeMenuApp"), false}});
    const QProcessEnvironment environment = home.environment(QUrl(QStringLiteral("http://127.0.0.1:9/")));
    // Starts the built program with no script and lets its output through; from here on it is
    // driven only by window requests, a second start and a signal.
    auto start = [&](QProcess& process) {
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start(QStringLiteral(VELORA_PROGRAM), {});
    };

    test::ChildProcess first;
    start(first);
    unsigned long window = 0;
    // The id found is kept by the assignment inside the condition, as the close below needs it.
    ASSERT_TRUE(test::waitUntil([&] { return (window = topLevelTitled(probe, QStringLiteral("Velora"))) != 0; }, 60s));
    EXPECT_TRUE(test::waitUntil([&] { return probe.embeddedIcon() != 0; }, 30s)) << "no icon embedded in the tray";
    // Once drawn, the window covers the desktop picture.
    if (const QImage desktop = thumbnail(probe.background()); !desktop.isNull())
        test::waitUntil([&] { return meanDifference(thumbnail(probe.root()), desktop) > 20; }, 30s);
    shot(probe.root(), QStringLiteral("7-xembed-tray.png"));

    // Asks the window to close. By the settings above the program is to live on without it, so the
    // wait is for the window to vanish and not for the process to end.
    probe.close(window);
    ASSERT_TRUE(test::waitUntil([&] { return !probe.isViewable(window); }, 30s));
    // The second start has to end by itself with status 0. As it is gone when the window is looked
    // for, the window found belongs to the first process.
    test::ChildProcess second;
    start(second);
    ASSERT_TRUE(test::waitUntil([&] { return second.state() == QProcess::NotRunning; }, 60s));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return topLevelTitled(probe, QStringLiteral("Velora")) != 0; }, 30s))
        << "the window did not come back";

    ASSERT_EQ(first.state(), QProcess::Running);
    // A process id of 0 would send the signal to the test's whole process group.
    ASSERT_GT(first.processId(), 0);
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(test::waitUntil([&] { return first.state() == QProcess::NotRunning; }, 60s));
    // An unhandled SIGTERM would be reported as a crash exit, so a normal one with code 0 shows
    // that the program shut itself down.
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);
    test::stopProcess(trayer);
}

// A run of the journeys killed as a CI timeout kills it, while the program runs with the desktop's
// tray host and the catalogue server, or in an XEmbed tray: none of what it started is left.
TEST(AKilledJourney, LeavesNoProcessOfItsOwn)
{
    // The killed runs need these tools; where one is missing the test is skipped, as those
    // journeys could not get as far as starting what is to be looked for.
    for (const char* program : {"trayer", "status-notifier-watcher", "gtk-sni-tray-standalone"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << "needs " << program << " (scripts/setup installs it)";
    // Names as the system keeps them, cut at 15 characters.
    test::expectKilledRunLeavesNothing("Journey.ANewUserFillsTheRollAndQuitsThenTheProgramComesBackOffline",
                                       {"status-notifier", "gtk-sni-tray-st", "velora-catalogu", "e2e_tests"});
    // Here the built program runs directly, so its own name is looked for beside the tray's; this
    // journey starts no catalogue service.
    test::expectKilledRunLeavesNothing("Journey.TheProgramInAnXEmbedTrayComesBackForASecondStartAndEndsOnATerminateSignal",
                                       {"trayer", "velora"});
}

} // namespace
} // namespace velora
