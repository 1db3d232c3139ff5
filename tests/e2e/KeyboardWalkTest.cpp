#include "JourneyFixture.h"
#include "support/ChildProcess.h"
#include "support/Openbox.h"
#include "support/ScreenReader.h"
#include "support/StopProcess.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"
#include "support/XvfbDisplay.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>

// The shipped program met by the keyboard alone, as a screen reader (Orca, say) hears it: real
// key presses on its own screen under a window manager, the focus read over AT-SPI.
namespace velora {
namespace {

using namespace std::chrono_literals;
using test::ReadObject;

QString said(const ReadObject& object)
{
    return QStringLiteral("%1 \"%2\"").arg(object.role, object.name);
}

// What `command` prints, run as any child of the test; nothing where it did not end within `bound`.
QByteArray outputOf(const QString& command, const QStringList& arguments, std::chrono::milliseconds bound)
{
    test::ChildProcess child;
    child.start(command, arguments);
    return child.waitForFinished(int(bound.count())) ? child.readAllStandardOutput() : QByteArray();
}

// Where each of the program's threads waits, for a start that never showed its window.
std::string stacksOf(const QProcess& program)
{
    if (program.state() == QProcess::NotRunning)
        return "the program has ended, exit code " + std::to_string(program.exitCode());
    const QByteArray stacks = outputOf(QStringLiteral("gdb"),
                                       {QStringLiteral("-batch"), QStringLiteral("-iex"), QStringLiteral("set print thread-events off"),
                                        QStringLiteral("-p"), QString::number(program.processId()), QStringLiteral("-ex"),
                                        QStringLiteral("thread apply all bt 15")},
                                       120s);
    return stacks.isEmpty() ? "gdb gave no stacks within 120 s" : stacks.toStdString();
}

// The program's descendants (the web engine's processes), each with its state and where it waits.
std::string pageProcessesOf(const QProcess& program)
{
    const QList<QByteArray> lines =
        outputOf(QStringLiteral("ps"), {QStringLiteral("-e"), QStringLiteral("-o"), QStringLiteral("pid=,ppid=,stat=,wchan:24=,etimes=,args=")}, 10s)
            .split('\n');
    std::set<qint64> family{program.processId()};
    std::string found;
    for (bool grew = true; grew;) {
        grew = false;
        for (const QByteArray& line : lines) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 5 || !family.count(fields[1].toLongLong()) || !family.insert(fields[0].toLongLong()).second)
                continue;
            found += line.simplified().left(200).toStdString() + '\n';
            grew = true;
        }
    }
    return found;
}

// The program's TCP sockets and their queues, as the kernel lists them.
std::string socketsOf(const QProcess& program)
{
    const QByteArray owner = "pid=" + QByteArray::number(program.processId()) + ',';
    std::string found;
    for (const QByteArray& line : outputOf(QStringLiteral("ss"), {QStringLiteral("-tanp")}, 10s).split('\n'))
        if (line.contains(owner))
            found += line.simplified().left(200).toStdString() + '\n';
    return found;
}

// The screen of `display` as a person sees it, where VELORA_E2E_SHOTS names a folder.
void shot(const QString& display, const QString& name)
{
    const QString folder = qEnvironmentVariable("VELORA_E2E_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    test::ChildProcess::execute(QStringLiteral("import"), {QStringLiteral("-display"), display, QStringLiteral("-window"),
                                                          QStringLiteral("root"), folder + QStringLiteral("/%1.png").arg(name)});
}

// One round of a key pressed over and over: every stop from the first back to it.
struct Round {
    QList<ReadObject> stops;
    // Why the key never brought the focus back to the first stop; empty when it did.
    QString trap;

    QStringList said() const
    {
        QStringList all;
        for (const ReadObject& stop : stops)
            all << velora::said(stop);
        return all;
    }
    // What a reader cannot tell from the background: nothing named, a plain container, or a name
    // with a hole where a title belongs ("Remove  from Favorites").
    QStringList unnamed() const
    {
        QStringList found;
        for (qsizetype i = 0; i < stops.size(); ++i) {
            const ReadObject& stop = stops[i];
            if (stop.name.trimmed().isEmpty() || stop.role == QLatin1String("filler") || stop.name.contains(QLatin1String("  ")))
                found << QStringLiteral("stop %1 of %2 read as %3").arg(i + 1).arg(stops.size()).arg(velora::said(stop));
        }
        return found;
    }
};

struct Session {
    const test::AttachedReader& reader;
    QString display;
    const QProcess& program;

    // How the program ended, where it has: nothing it shows is read after that.
    QString ended() const
    {
        if (program.state() != QProcess::NotRunning)
            return {};
        return program.exitStatus() == QProcess::CrashExit ? QStringLiteral("the program was killed or crashed")
                                                           : QStringLiteral("the program ended, exit code %1").arg(program.exitCode());
    }
    // Waits for `condition` while the program runs: false once it has ended.
    bool awaitWhileRunning(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
    {
        return test::waitUntil([&] { return !ended().isEmpty() || condition(); }, timeout) && ended().isEmpty();
    }
    // Whether the program has ended, said with the object the walk waited for.
    bool saysEnded(const QString& role, const QString& name) const
    {
        if (ended().isEmpty())
            return false;
        std::fprintf(stderr, "%s \"%s\" not read: %s\n", qPrintable(role), qPrintable(name), qPrintable(ended()));
        return true;
    }

    // The objects the focus went to, one for each key.
    QList<std::optional<ReadObject>> press(const QStringList& keys) const { return reader.pressKeys(keys); }
    std::optional<ReadObject> press(const QString& key) const { return press(QStringList{key}).value(0); }
    // A key whose effect the walk waits for in what it reads next.
    void send(const QString& key) const { reader.press({key}); }

    // `key` pressed until the focus is back where the first press took it, within `bound`.
    Round round(const QString& key, int bound = 40) const
    {
        Round round;
        const auto focus = reader.walk(key, bound);
        if (focus.isEmpty()) {
            round.trap = QStringLiteral("the reader heard nothing of %1").arg(key);
            return round;
        }
        QStringList heard;
        for (qsizetype i = 0; i < focus.size(); ++i) {
            if (!focus[i]) {
                round.trap = QStringLiteral("%1 left the focus where it was, at %2")
                                 .arg(key, i ? velora::said(*focus[i - 1]) : QStringLiteral("the start"));
                return round;
            }
            if (i > 0 && focus[i]->id == focus[0]->id)
                break;
            round.stops << *focus[i];
            heard << velora::said(*focus[i]);
        }
        // An item made again (a carousel moving on) is another object under the same name: the
        // round is the shortest run of stops that the rest of the presses repeat.
        const bool cameBack = heard.size() < focus.size();
        for (qsizetype period = 1; period <= heard.size() && (cameBack || 2 * period <= heard.size()); ++period) {
            if (cameBack && heard.size() % period != 0)
                continue;
            bool repeats = true;
            for (qsizetype k = 0; k + period < heard.size() && repeats; ++k)
                repeats = heard[k] == heard[k + period];
            if (repeats) {
                round.stops = round.stops.mid(0, period);
                return round;
            }
        }
        round.trap = QStringLiteral("%1 pressed %2 times never came back to %3").arg(key).arg(bound).arg(velora::said(*focus[0]));
        return round;
    }

    // Whether the program shows an object of `role` named `name` (any name where null) in `state`.
    bool shows(const QString& role, const QString& name, const QString& state = QStringLiteral("showing")) const
    {
        return reader.find(role, name, state).has_value();
    }
    bool awaitShown(const QString& role, const QString& name, const QString& state = QStringLiteral("showing")) const
    {
        if (awaitWhileRunning([&] { return shows(role, name, state); }, 90s))
            return true;
        if (saysEnded(role, name))
            return false;
        QStringList shown;
        for (const ReadObject& object : reader.tree())
            if (object.has(QStringLiteral("showing")))
                shown << velora::said(object) + QLatin1Char(' ') + object.states.join(QLatin1Char(','));
        shot(display, QStringLiteral("missing-%1").arg(name));
        // A page that failed to load says so in the window: that, first, is why.
        if (const QStringList failures = couldNotLoad(); !failures.isEmpty())
            std::fprintf(stderr, "the window says: %s\n", qPrintable(failures.join(QLatin1Char('\n'))));
        std::fprintf(stderr, "no %s \"%s\" %s among:\n%s\n", qPrintable(role), qPrintable(name), qPrintable(state),
                     qPrintable(shown.join(QLatin1Char('\n'))));
        return false;
    }

    // What the window says it could not do.
    QStringList couldNotLoad() const
    {
        QStringList failures;
        for (const ReadObject& object : reader.tree())
            if (object.has(QStringLiteral("showing")) && object.name.contains(QLatin1String("could not")))
                failures << object.name;
        return failures;
    }

    // A page asked for, read at `role` `name` in `state`. On a loaded machine a page now and then
    // never finishes loading, and after its bound the window says it could not load it: a user
    // leaves that by Escape, which asks for a first page again, and asks for any other again by
    // `again`, once.
    bool awaitPage(const QString& role, const QString& name, const QString& state,
                   const std::function<void()>& again = {}) const
    {
        if (awaitShown(role, name, state))
            return true;
        if (couldNotLoad().isEmpty())
            return false;
        // For what the engine was doing: its page processes and where the program's threads wait.
        std::fprintf(stderr, "the program's page processes:\n%s\nits sockets:\n%s\nits threads:\n%s\n",
                     pageProcessesOf(program).c_str(), socketsOf(program).c_str(), stacksOf(program).c_str());
        std::fprintf(stderr, "Escape on the page that did not load, and the page asked for again\n");
        send(QStringLiteral("Escape"));
        if (again) {
            if (!awaitWhileRunning([&] { return couldNotLoad().isEmpty(); }, 30s))
                return false;
            again();
        }
        return awaitShown(role, name, state);
    }

    // The screen left no longer shown: a page switched to has taken the keyboard only then.
    bool awaitGone(const QString& role, const QString& name) const
    {
        if (awaitWhileRunning([&] { return !shows(role, name); }, 60s))
            return true;
        saysEnded(role, name);
        return false;
    }

    // Tab until the stop named `name` has the focus; false when a round passes without it.
    bool tabTo(const QString& name, const QString& key = QStringLiteral("Tab"), int bound = 40) const
    {
        const auto focus = reader.walk(key, bound, name);
        return !focus.isEmpty() && focus.last() && focus.last()->name == name;
    }
};

// The same stops the other way round, whichever the two rounds started at. Stops are compared
// as they are heard: an item scrolled away and back is made again, as another object.
bool reversedRound(const Round& forth, const Round& back)
{
    const QStringList there = forth.said();
    const QStringList again = back.said();
    const qsizetype n = there.size();
    if (n == 0 || again.size() != n)
        return false;
    for (qsizetype start = 0; start < n; ++start) {
        bool same = true;
        for (qsizetype k = 0; k < n && same; ++k)
            same = again[k] == there[((start - k) % n + n) % n];
        if (same)
            return true;
    }
    return false;
}

// The screen walked by Tab and by Shift+Tab: both come round, the same stops each way, each
// named, `heard` among them. The round is printed, for what a person reaches on each screen.
void expectWalkable(const Session& session, const QString& screen, const QStringList& heard = {})
{
    SCOPED_TRACE(screen.toStdString());
    const Round forth = session.round(QStringLiteral("Tab"));
    std::fprintf(stderr, "%s, Tab (%lld stops, %lld unnamed): %s\n", qPrintable(screen), qlonglong(forth.stops.size()),
                 qlonglong(forth.unnamed().size()), qPrintable(forth.said().join(QStringLiteral(", "))));
    EXPECT_TRUE(forth.trap.isEmpty()) << forth.trap.toStdString() << "\nafter " << forth.said().join(", ").toStdString();
    EXPECT_TRUE(forth.unnamed().isEmpty()) << forth.unnamed().join("\n").toStdString() << "\nin "
                                           << forth.said().join(", ").toStdString();
    for (const QString& stop : heard)
        EXPECT_TRUE(forth.said().contains(stop)) << stop.toStdString() << " is no stop of "
                                                 << forth.said().join(", ").toStdString();
    const Round back = session.round(QStringLiteral("shift+Tab"));
    EXPECT_TRUE(back.trap.isEmpty()) << back.trap.toStdString() << "\nafter " << back.said().join(", ").toStdString();
    EXPECT_TRUE(reversedRound(forth, back)) << "Tab: " << forth.said().join(", ").toStdString()
                                            << "\nShift+Tab: " << back.said().join(", ").toStdString();
    if (!qEnvironmentVariableIsEmpty("VELORA_E2E_SHOTS")) {
        session.press(QStringLiteral("Tab"));
        shot(session.display, screen);
    }
}

// What has the keyboard now, as the reader heard it go there.
std::optional<ReadObject> focusedObject(const Session& session)
{
    return session.reader.focus();
}

// The focus is on a control named `name` (any where null; of `role` where given), within a while.
::testing::AssertionResult focusLandsOn(const Session& session, const QString& name, const QString& role = {})
{
    std::optional<ReadObject> at;
    if (session.awaitWhileRunning(
            [&] {
                at = focusedObject(session);
                return at && (name.isNull() || at->name == name) && (role.isEmpty() || at->role == role);
            },
            30s))
        return ::testing::AssertionSuccess();
    if (!session.ended().isEmpty())
        return ::testing::AssertionFailure() << session.ended().toStdString() << ", the keyboard on no " << name.toStdString();
    return ::testing::AssertionFailure() << "the keyboard is on " << (at ? said(*at).toStdString() : std::string("nothing"))
                                         << ", not on " << name.toStdString();
}

// The Roll's header reached in every round, however far the tiles have scrolled it.
void expectTheHeaderEveryRound(const Session& session)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const Round tabs = session.round(QStringLiteral("Tab"));
        const QStringList heard = tabs.said();
        for (const char* control : {"Next", "Roll Settings"})
            EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [&](const QString& stop) { return stop.contains(QLatin1String(control)); }))
                << control << " left the round: " << heard.join(", ").toStdString();
    }
}

// Roll Settings opened by Return: its slider takes the keyboard and moves by the arrows, Tab goes
// round its controls and Space chooses one, and Escape gives the keyboard back to its button.
void expectTheRollSettingsByKeys(const Session& session)
{
    ASSERT_TRUE(session.tabTo(QStringLiteral("Roll Settings")));
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(focusLandsOn(session, QString(), QStringLiteral("slider"))) << "the slider did not take the keyboard";
    const Round inside = session.round(QStringLiteral("Tab"));
    std::fprintf(stderr, "Roll Settings, Tab: %s\n", qPrintable(inside.said().join(QStringLiteral(", "))));
    EXPECT_TRUE(inside.trap.isEmpty()) << inside.trap.toStdString();
    const QStringList heard = inside.said();
    EXPECT_EQ(heard.size(), 5) << heard.join(", ").toStdString();
    // The round ends where it began, one stop past the slider.
    ASSERT_TRUE(session.tabTo(QStringLiteral("Change pictures every"))) << "the slider left the round";
    for (const char* control : {"Same picture on every screen", "New pictures on every screen", "One new picture at a time",
                                "Show on all workspaces"})
        EXPECT_TRUE(heard.contains(QStringLiteral("radio button \"%1\"").arg(QLatin1String(control)))
                    || heard.contains(QStringLiteral("check box \"%1\"").arg(QLatin1String(control))))
            << control << " not reached: " << heard.join(", ").toStdString();
    // The arrows move the slider, whose interval the panel names.
    const auto interval = [&] {
        for (const ReadObject& object : session.reader.tree())
            if (object.role == QLatin1String("label") && object.name.contains(QRegularExpression(QStringLiteral("^\\d+ (minute|hour|day|week)"))))
                return object.name;
        return QString();
    };
    const QString before = interval();
    session.send(QStringLiteral("Right"));
    EXPECT_TRUE(test::waitUntil([&] { return interval() != before; }, 10s)) << "Right left the interval at " << before.toStdString();
    // Space chooses the screens' choice the keyboard is on.
    EXPECT_TRUE(session.tabTo(QStringLiteral("One new picture at a time"), QStringLiteral("Tab"), 6));
    session.send(QStringLiteral("space"));
    EXPECT_TRUE(test::waitUntil([&] { return session.shows(QStringLiteral("radio button"), QStringLiteral("One new picture at a time"), QStringLiteral("checked")); }, 10s));
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(focusLandsOn(session, QStringLiteral("Roll Settings")));
    // The panel folds away as it goes.
    EXPECT_TRUE(test::waitUntil([&] { return !session.shows(QStringLiteral("check box"), QStringLiteral("Show on all workspaces")); }, 10s))
        << "Escape kept the settings";
}

// The program at one screen size, met by the keyboard alone from its welcome page on.
void walkTheProgram(const QString& size)
{
    if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!test::Openbox::isInstalled())
        GTEST_SKIP() << "needs openbox (scripts/setup installs it)";
    test::XvfbDisplay screen({size + QStringLiteral("x24")});
    ASSERT_FALSE(screen.name().isEmpty()) << "no Xvfb";
    // The server may take a moment to answer on a loaded machine.
    std::unique_ptr<test::X11Probe> answering;
    ASSERT_TRUE(test::waitUntil([&] {
        answering = std::make_unique<test::X11Probe>(screen.name().toLatin1());
        return answering->isOpen();
    })) << "Xvfb does not answer";
    test::X11Probe& probe = *answering;
    test::Openbox manager(screen.name(), [&] { return probe.property("_NET_SUPPORTING_WM_CHECK") != 0; });
    ASSERT_TRUE(manager.isRunning()) << "openbox never took over";

    e2e::CatalogueServer server;
    server.start(true);
    e2e::Home home;
    home.setSettings({{QStringLiteral("isFirstLaunch"), true}, {QStringLiteral("shouldAskToKeepMenuApp"), false}});
    test::ScreenReader reader(test::ScreenReader::Bus::Own, screen.name());
    ASSERT_FALSE(reader.busAddress().isEmpty()) << "no session bus of the reader's own";
    // As Orca does: the program hears of the reader from the bus alone.
    ASSERT_TRUE(reader.announce()) << "the accessibility bus did not take the reader's status";
    QProcessEnvironment environment = reader.environment(home.environment(server.url));
    environment.remove(QStringLiteral("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"));
    // The account page is a web page, whose engine refuses its sandbox as root.
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    test::ChildProcess program;
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    program.start(QStringLiteral(VELORA_PROGRAM), {});
    unsigned long window = 0;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            window = probe.managedWindow(QStringLiteral("Velora"));
            return window && probe.property("_NET_ACTIVE_WINDOW") == window;
        },
        90s))
        << "the main window never became active (" << (window ? "shown" : "never shown") << "); the program's threads:\n"
        << stacksOf(program);
    const test::AttachedReader attached(reader, program.processId());
    ASSERT_TRUE(attached.isAttached()) << "the reader never found the program";
    const Session session{attached, screen.name(), program};
    const QString tag = size + QLatin1Char('-');

    // The welcome page of a first start opens with the keyboard on its first control, and closes on
    // Escape.
    const QString firstControl = QStringLiteral("Start Velora when I log in");
    ASSERT_TRUE(session.awaitPage(QStringLiteral("check box"), firstControl, QStringLiteral("focused")));
    shot(session.display, tag + QStringLiteral("welcome"));
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return !session.shows(QStringLiteral("document web"), QString()); }, 60s))
        << "Escape kept the welcome page";

    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Nature"))) << "Explore never listed";
    expectWalkable(session, tag + QStringLiteral("explore"));

    // A collection opened from its card, its pictures put in the Roll, and left by Escape: the
    // keyboard is back on the card.
    ASSERT_TRUE(session.tabTo(QStringLiteral("Quiet Forests")));
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Back")));
    expectWalkable(session, tag + QStringLiteral("collection"));
    ASSERT_TRUE(session.tabTo(QStringLiteral("Add to Roll"))) << "no button puts the collection in the Roll";
    session.send(QStringLiteral("Return"));
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return !session.shows(QStringLiteral("push button"), QStringLiteral("Back")); }, 60s))
        << "Escape kept the collection";
    EXPECT_TRUE(focusLandsOn(session, QStringLiteral("Quiet Forests")));

    // The tabs' arrows walk the tabs and leave the keyboard on them.
    ASSERT_TRUE(session.tabTo(QStringLiteral("Explore")));
    // Each page shown whole, as a person sees it, before the next arrow: the window turns a tab
    // down while a page moves in. The button of the page left going says the move has ended only
    // where it was read there before the arrow.
    for (const auto& [tab, left] : {std::pair("Roll", "Quiet Forests"), std::pair("Favorites", "Roll Settings")}) {
        ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QLatin1String(left)));
        session.send(QStringLiteral("Right"));
        EXPECT_TRUE(session.awaitShown(QStringLiteral("page tab"), QLatin1String(tab), QStringLiteral("selected")));
        EXPECT_TRUE(focusLandsOn(session, QLatin1String(tab), QStringLiteral("page tab")));
        EXPECT_TRUE(session.awaitGone(QStringLiteral("push button"), QLatin1String(left))) << left << " stayed beside " << tab;
    }
    session.send(QStringLiteral("Left"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("page tab"), QStringLiteral("Roll"), QStringLiteral("selected")));

    // What a reader must hear of the pictures put in the Roll, each button by its picture.
    const QStringList pictures = server.pictureIds(QStringLiteral("Quiet Forests"));
    ASSERT_GE(pictures.size(), 2) << "the sample collection has no pictures to fill the Roll";
    // The Roll's first tile is the collection's first picture.
    const auto stopsOf = [&](std::initializer_list<const char*> texts) {
        QStringList stops;
        for (const char* text : texts)
            stops << QStringLiteral("push button \"%1\"").arg(QString::fromLatin1(text).arg(pictures.first()));
        return stops;
    };

    // The filled Roll: its header in every round, its settings by keys.
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Remove %1 from the Roll").arg(pictures.first())));
    expectWalkable(session, tag + QStringLiteral("roll"), stopsOf({"Remove %1 from the Roll", "Open the collection of %1", "Share %1", "Add %1 to Favorites"}));
    expectTheHeaderEveryRound(session);
    expectTheRollSettingsByKeys(session);
    shot(session.display, tag + QStringLiteral("roll-settings-closed"));

    session.send(QStringLiteral("ctrl+Next"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("page tab"), QStringLiteral("Favorites"), QStringLiteral("selected")));
    ASSERT_TRUE(session.awaitGone(QStringLiteral("push button"), QStringLiteral("Roll Settings")));
    expectWalkable(session, tag + QStringLiteral("favorites"));

    // Signed out, Favorites offers the account's page, which takes the keyboard and leaves nothing
    // beneath it in reach. It is read field by field, says a refusal with the field it names, says
    // the field again when the keyboard comes back from the strip above it, and closes on Escape.
    const auto askToSignIn = [&] {
        session.tabTo(QStringLiteral("Sign In"));
        session.send(QStringLiteral("Return"));
    };
    ASSERT_TRUE(session.tabTo(QStringLiteral("Sign In")));
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitPage(QStringLiteral("text"), QStringLiteral("Name"), QStringLiteral("focused"), askToSignIn))
        << "the sign-in page is not read";
    // The page's own submit button is "Sign In" too; Favorites' other button is the one to look for.
    EXPECT_FALSE(session.shows(QStringLiteral("push button"), QStringLiteral("Create Account"), QStringLiteral("sensitive")))
        << "the Favorites' buttons under the page are in the keyboard's reach";
    shot(session.display, tag + QStringLiteral("account-page"));
    attached.type(QStringLiteral("nobody"));
    const auto secret = session.press(QStringLiteral("Tab"));
    ASSERT_TRUE(secret.has_value());
    EXPECT_EQ(said(*secret), QStringLiteral("password text \"Password\""));
    attached.type(QStringLiteral("wrong"));
    session.send(QStringLiteral("Return"));
    const auto refusalHeard = [&] {
        const auto field = attached.find(QStringLiteral("password text"), QString(), QStringLiteral("focused"));
        return field && field->description == QLatin1String("Wrong name or password.");
    };
    EXPECT_TRUE(test::waitUntil(refusalHeard, 60s)) << "the refusal is not said with the password";
    const auto name = session.press(QStringLiteral("shift+Tab"));
    ASSERT_TRUE(name.has_value());
    EXPECT_EQ(said(*name), QStringLiteral("text \"Name\""));
    const auto strip = session.press(QStringLiteral("shift+Tab"));
    const auto back = session.press(QStringLiteral("Tab"));
    ASSERT_TRUE(back.has_value()) << "Tab from " << (strip ? said(*strip).toStdString() : "nowhere") << " moved nothing";
    EXPECT_EQ(said(*back), QStringLiteral("text \"Name\"")) << "coming back from " << (strip ? said(*strip).toStdString() : "nowhere");
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return session.shows(QStringLiteral("push button"), QStringLiteral("Sign In"), QStringLiteral("sensitive")); }, 60s))
        << "Escape kept the account page";
    EXPECT_TRUE(focusLandsOn(session, QStringLiteral("Sign In")));

    // Signed in by the keys: the notice that says for how long is an alert and takes the keyboard.
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitPage(QStringLiteral("text"), QStringLiteral("Name"), QStringLiteral("focused"), askToSignIn));
    attached.type(server.accountName());
    session.press(QStringLiteral("Tab"));
    attached.type(server.password());
    session.send(QStringLiteral("Return"));
    EXPECT_TRUE(session.awaitShown(QStringLiteral("alert"), QStringLiteral("Signed in until Velora quits")));
    EXPECT_TRUE(focusLandsOn(session, QStringLiteral("OK"), QStringLiteral("push button")));
    session.send(QStringLiteral("Return"));

    // One picture of the Roll made a favourite by its heart; Favorites then holds its collection,
    // whose pictures and Edit mode's buttons say which picture they are.
    session.send(QStringLiteral("ctrl+Prior"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("page tab"), QStringLiteral("Roll"), QStringLiteral("selected")));
    ASSERT_TRUE(session.tabTo(QStringLiteral("Add %1 to Favorites").arg(pictures.first())));
    session.send(QStringLiteral("space"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Remove %1 from Favorites").arg(pictures.first())));
    session.send(QStringLiteral("ctrl+Next"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Quiet Forests")));
    ASSERT_TRUE(session.awaitGone(QStringLiteral("push button"), QStringLiteral("Roll Settings")));
    expectWalkable(session, tag + QStringLiteral("favorites-one"), {QStringLiteral("push button \"Quiet Forests\"")});
    ASSERT_TRUE(session.tabTo(QStringLiteral("Quiet Forests")));
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Back")));
    expectWalkable(session, tag + QStringLiteral("favorite-collection"), {QStringLiteral("push button \"%1\"").arg(pictures.first())});
    ASSERT_TRUE(session.tabTo(QStringLiteral("Edit")));
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Done")));
    expectWalkable(session, tag + QStringLiteral("favorite-collection-edit"),
                   {QStringLiteral("push button \"Remove %1 from Favorites\"").arg(pictures.first()),
                    QStringLiteral("push button \"Add %1 to Favorites\"").arg(pictures.at(1))});
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(session.awaitShown(QStringLiteral("push button"), QStringLiteral("Edit"))) << "Escape kept the Edit mode";
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(focusLandsOn(session, QStringLiteral("Quiet Forests"))) << "Escape from a favourite collection";

    // F10 opens the menu bar; its Tutorial closes on Escape, and Escape gives the keyboard back to
    // the window.
    const auto menu = session.press(QStringLiteral("F10"));
    ASSERT_TRUE(menu.has_value()) << "F10 reached no menu";
    EXPECT_EQ(said(*menu), QStringLiteral("menu item \"Velora\""));
    const auto opened = session.press(QStringLiteral("Down"));
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->role, QStringLiteral("menu item"));
    EXPECT_FALSE(opened->name.isEmpty());
    if (opened->name != QLatin1String("Tutorial")) {
        ASSERT_TRUE(session.tabTo(QStringLiteral("Tutorial"), QStringLiteral("Down"), 10)) << "the menu has no Tutorial";
    }
    session.send(QStringLiteral("Return"));
    ASSERT_TRUE(session.awaitPage(QStringLiteral("check box"), firstControl, QStringLiteral("focused")))
        << "no Tutorial with the keyboard on its first control";
    session.send(QStringLiteral("Escape"));
    EXPECT_TRUE(test::waitUntil([&] { return !session.shows(QStringLiteral("document web"), QString()); }, 60s))
        << "Escape kept the Tutorial";
    session.press(QStringList{QStringLiteral("F10"), QStringLiteral("Escape"), QStringLiteral("Escape")});
    const auto after = session.press(QStringLiteral("Tab"));
    ASSERT_TRUE(after.has_value()) << "Tab after the menu moved nothing";
    EXPECT_NE(after->role, QStringLiteral("menu item")) << "the menu bar kept the keyboard";

    test::stopProcess(program);
}

TEST(KeyboardWalk, EveryScreenAndPageByKeysAtALaptopsSize)
{
    walkTheProgram(QStringLiteral("1366x768"));
}

TEST(KeyboardWalk, EveryScreenAndPageByKeysAtASmallScreensSize)
{
    walkTheProgram(QStringLiteral("1024x600"));
}

} // namespace
} // namespace velora
