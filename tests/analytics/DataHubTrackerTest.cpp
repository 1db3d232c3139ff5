/*
 * Exercises the path of an analytics event from DataHubTracker::send to its two destinations: a
 * POST to the collector named in the defaults, and a line in the local AnalyticsLog.
 * TrackerFixture wires the tracker to temporary folders, a virtual clock and a captured console,
 * and local servers play the collector. The tests fix the JSON, the order and number of requests,
 * and the single console line a failure costs. The last three drive AnalyticsLog alone, through a
 * blocked folder, a full disk and rotation. Sending and log writing finish later than the call, so
 * tests wait before they look.
 */
#include "Analytics/AnalyticsLog.h"
#include "Analytics/DataHubTracker.h"
#include "Analytics/UserIdentificator.h"
#include "support/ServedCatalogue.h"
#include "Tolvek/SystemInfo.h"
#include "foundation/DefaultsStore.h"
#include "foundation/HttpClient.h"
#include "foundation/Paths.h"
#include "rx/TestScheduler.h"
#include "support/FixtureServer.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>

using namespace velora;
using namespace std::chrono_literals;
using T = TrackerService;
using Behaviour = test::FixtureServer::Behaviour;

namespace {

// A tracker over temporary folders, with HTTP timeouts on virtual time and no identifiers
// to be found.
struct TrackerFixture {
    // Members are built in this order and destroyed in reverse: the temporary folders must stand
    // before paths::configDir() is asked for the defaults file below, and they go last.
    test::TemporaryXdgDirs xdg;
    std::shared_ptr<rx::TestScheduler> timeouts = rx::TestScheduler::create();
    std::shared_ptr<HttpClient> client = std::make_shared<HttpClient>(timeouts);
    std::shared_ptr<DefaultsStore> defaults =
        std::make_shared<DefaultsStore>(paths::configDir() + QStringLiteral("/defaults.json"));
    std::shared_ptr<AnalyticsLog> log = std::make_shared<AnalyticsLog>();
    test::ConsoleCapture console;

    // The collector is stored before the tracker is built, because the tracker already judges it
    // during construction. An invalid QVariant stores nothing, which stands for a user who never
    // set the key.
    std::unique_ptr<DataHubTracker> make(const QVariant& collector = {})
    {
        if (collector.isValid())
            defaults->setObject(DataHubTracker::collectorKey, collector);
        // A path that does not exist and a lookup that finds no entry leave the identificator with
        // nothing, which is why the events carry "Unknown" for mac, uid and cid.
        auto provider = std::make_shared<UserIdentificator>(defaults, xdg.root() + QStringLiteral("/nothing"),
                                                            [] { return std::optional<QBQuarantineEntry>(); });
        return std::make_unique<DataHubTracker>(client, defaults, provider, log);
    }

    QList<QJsonObject> logLines()
    {
        // Without this wait the file could be read before the latest events reach it. A file that
        // cannot be opened gives an empty list.
        log->waitUntilWritten();
        QFile file(log->path());
        QList<QJsonObject> lines;
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty())
                    lines << QJsonDocument::fromJson(line).object();
        return lines;
    }
};

QJsonObject received(const test::FixtureServer::Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// Runs the event loop briefly: what was not sent by then is being held back.
void settle()
{
    // Each round lasts about 10 ms at most and returns sooner when nothing is pending, so 200 ms
    // is the upper bound and not a fixed delay.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

} // namespace

TEST(DataHubTracker, AppOpenedCarriesTheBaseParametersAsStrings)
{
    TrackerFixture fixture;
    test::ServedCatalogue collector("{}");
    auto tracker = fixture.make(collector.baseUrl().toString());
    tracker->send(T::AppOpened{});
    ASSERT_TRUE(test::waitUntil([&] { return collector.server().actions().size() == 1; }));
    const QJsonObject body = collector.server().actions().first();

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    // The whole object is compared, so an extra key fails as well as a missing one; this event has
    // no "el". The language depends on the machine, so "ul" is copied from the body and only
    // checked for being non-empty further down.
    const QJsonObject expected{
        {"v", "1"}, {"t", "event"}, {"an", "Velora Site"}, {"av", appVersion()},
        {"sr", QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height())},
        {"ul", body.value("ul")}, {"mac", "Unknown"}, {"uid", "Unknown"}, {"cid", "Unknown"},
        {"ec", "Statistics"}, {"ea", "App Opened"},
    };
    EXPECT_EQ(body, expected);
    for (auto it = body.begin(); it != body.end(); ++it)
        EXPECT_TRUE(it.value().isString()) << it.key().toStdString();
    EXPECT_FALSE(body.value("ul").toString().isEmpty());
    EXPECT_TRUE(fixture.console.lines().isEmpty());

    // The local trace holds the same object.
    const auto lines = fixture.logLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0].value("body").toObject(), body);
    EXPECT_TRUE(QDateTime::fromString(lines[0].value("time").toString(), Qt::ISODateWithMs).isValid());
    EXPECT_TRUE(lines[0].value("time").toString().endsWith(QLatin1Char('Z')));
    // The mask drops the file type bits and leaves the permissions: the trace may be read and
    // written by its owner alone.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(fixture.log->path()).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fixture.log->path(), fixture.xdg.root() + QStringLiteral("/state/Velora/analytics.jsonl"));
}

TEST(DataHubTracker, LabelsAndTermsArriveIntactAndTyped)
{
    TrackerFixture fixture;
    test::ServedCatalogue collector("{}");
    auto tracker = fixture.make(collector.baseUrl().toString());
    // Covers what JSON has to escape (quote, backslash, tab, control character) and a code point
    // beyond 16 bits, which QString stores as two units.
    const QString term = QStringLiteral("a \"quoted\" /path\\ \t\x01 ") + QString::fromUcs4(U"\U0001F30A", 1);
    tracker->send(T::Search{.term = term});
    tracker->send(T::AutoLaunch{.allow = false});
    tracker->send(T::CollectionOpened{.source = T::Source::exploreScreen, .collection = "c", .category = {},
                                      .viewedFor = 2.5});
    ASSERT_TRUE(test::waitUntil([&] { return collector.server().actions().size() == 3; }));
    const auto actions = collector.server().actions();
    // Labels keep their JSON type, string, boolean or number, while the base parameters such as
    // "v" stay strings.
    EXPECT_EQ(actions[0].value("el"), QJsonValue(term));
    EXPECT_EQ(actions[1].value("el"), QJsonValue(false));
    EXPECT_EQ(actions[2].value("el"), QJsonValue(2.5));
    EXPECT_EQ(actions[2].value("v"), QJsonValue("1"));
}

TEST(DataHubTracker, PostsJsonWithItsUserAgent)
{
    TrackerFixture fixture;
    test::FixtureServer server;
    // The setting ends in /api/ and the request must land on /api/actions: the endpoint is
    // appended to the collector's own path and does not replace it.
    server.setReply("/api/actions", {201});
    auto tracker = fixture.make(server.url(QStringLiteral("/api/")).toString());
    tracker->send(T::Logout{});
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    const auto request = server.requests().first();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.header("content-type"), "application/json");
    EXPECT_EQ(request.header("accept"), "application/json");
    const QString agent = QString::fromUtf8(request.header("user-agent"));
    EXPECT_EQ(agent, DataHubTracker::userAgent());
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^Velora Site/\d+\.\d+\.\d+ \(X11; Linux \d+_\d+_\d+\)$)"))
                    .match(agent)
                    .hasMatch())
        << agent.toStdString();
    // The body is compact JSON, on one line.
    EXPECT_FALSE(request.body.contains('\n'));
    EXPECT_EQ(received(request).value("ea"), QJsonValue("Log Out"));
}

TEST(DataHubTracker, EachAnswerGivesItsLineAndNoRetry)
{
    // A null line marks the answer that must stay silent. The 200 replies with an oversized or a
    // cut-off body end in the send error, the 4xx and 5xx ones in the response line, which closes
    // with the URL.
    const std::vector<std::pair<test::FixtureServer::Reply, const char*>> cases{
        {{201}, nullptr},
        {{200, QByteArray(100000, 'x')}, "Did fail to send analytics with error "},
        {{400}, "Request failed with response 400, "},
        {{404}, "Request failed with response 404, "},
        {{500}, "Request failed with response 500, "},
        {{200, QByteArray(1000, 'x'), Behaviour::truncate}, "Did fail to send analytics with error "},
    };
    for (const auto& [reply, line] : cases) {
        // A new fixture per case starts with an empty console, so lines of one case cannot count
        // for the next.
        TrackerFixture fixture;
        test::FixtureServer server;
        server.setReply("/actions", reply);
        auto tracker = fixture.make(server.url().toString());
        tracker->send(T::AppOpened{});
        // A failure is over once its line is printed; a success prints nothing, so the arrival of
        // the request is all there is to wait for.
        if (line)
            ASSERT_TRUE(test::waitUntil([&] { return !fixture.console.lines().isEmpty(); })) << line;
        else
            ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
        // Gives a retry or a second line the chance to show up before both are counted.
        settle();
        EXPECT_EQ(server.requests().size(), 1) << reply.status;
        const QStringList lines = fixture.console.lines();
        if (!line) {
            EXPECT_TRUE(lines.isEmpty()) << lines.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
        EXPECT_TRUE(lines[0].startsWith(QLatin1String(line))) << lines[0].toStdString();
        if (reply.status >= 400) {
            EXPECT_EQ(lines[0], QLatin1String(line) + server.url(QStringLiteral("/actions")).toString());
        }
    }
}

TEST(DataHubTracker, AnUnreachableCollectorGivesOneLine)
{
    TrackerFixture fixture;
    // Listening on port 0 lets the system pick a free port; once closed, nobody answers there and
    // the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    auto tracker = fixture.make(url);
    tracker->send(T::AppOpened{});
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.console.lines().isEmpty(); }));
    settle();
    const QStringList lines = fixture.console.lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QLatin1String("Did fail to send analytics with error "))) << lines[0].toStdString();
}

TEST(DataHubTracker, OneRequestAtATimeInSendOrder)
{
    TrackerFixture fixture;
    test::FixtureServer server;
    server.setReply("/actions", {201, "", Behaviour::hold});
    auto tracker = fixture.make(server.url().toString());
    // An event may be sent from another thread. The join makes that send return before the next
    // one starts, so the expected order is fixed.
    std::thread([&] { tracker->send(T::SignIn{}); }).join();
    tracker->send(T::Logout{});
    tracker->send(T::FirstLaunch{});
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    settle();
    // Three events are waiting, but the second request may not leave until the first has its
    // answer.
    EXPECT_EQ(server.requests().size(), 1);

    // The reply setting stays on hold, so each release answers the request at hand and the next
    // one is held in turn.
    server.release();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    server.release();
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 3; }));
    server.release();
    QStringList actions;
    for (const auto& request : server.requests())
        actions << received(request).value("ea").toString();
    EXPECT_EQ(actions, (QStringList{"Account Login", "Log Out", "First Launch"}));
}

TEST(DataHubTracker, AHangingCollectorHoldsTheNextRequestForAtMostAMinute)
{
    TrackerFixture fixture;
    test::FixtureServer server;
    server.setReply("/actions", {201, "", Behaviour::hold});
    auto tracker = fixture.make(server.url().toString());
    tracker->send(T::SignIn{});
    tracker->send(T::Logout{});
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 1; }));
    // The client's timeouts run on the virtual clock, so the minute passes at once: at 59 s the
    // first request still blocks the queue, at 60 s it times out and the second goes out.
    fixture.timeouts->advanceBy(59s);
    settle();
    EXPECT_EQ(server.requests().size(), 1);
    fixture.timeouts->advanceBy(1s);
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    // The second request is still held here, so the one line belongs to the first.
    EXPECT_EQ(fixture.console.lines(), QStringList{"Did fail to send analytics with error request timed out"});
    server.release();
}

TEST(DataHubTracker, ARedirectIsNotFollowed)
{
    TrackerFixture fixture;
    test::FixtureServer elsewhere;
    elsewhere.setReply("/actions", {201});
    test::FixtureServer server;
    // A 307 asks the client to repeat the same POST elsewhere; following it would hand the event
    // to a server the user did not name.
    server.setReply("/actions",
                    {307, "", Behaviour::respond, {{"Location", elsewhere.url(QStringLiteral("/actions")).toEncoded()}}});
    auto tracker = fixture.make(server.url().toString());
    tracker->send(T::AppOpened{});
    ASSERT_TRUE(test::waitUntil([&] { return !fixture.console.lines().isEmpty(); }));
    settle();
    EXPECT_TRUE(elsewhere.requests().isEmpty());
    EXPECT_EQ(fixture.console.lines(),
              QStringList{"Request failed with response 307, " + server.url(QStringLiteral("/actions")).toString()});
}

TEST(DataHubTracker, SendsOnlyToACollectorTheUserNamed)
{
    const QString off = QStringLiteral(
        "Analytics are not sent: analyticsCollectorURL must be an https URL, or http to this machine");
    const std::vector<std::tuple<QVariant, std::optional<QString>, bool>> cases{
        {QVariant(), std::nullopt, false},
        {QStringLiteral("https://collector.example/v1/"), QStringLiteral("https://collector.example/v1/actions"), false},
        {QStringLiteral("http://127.0.0.1:9/"), QStringLiteral("http://127.0.0.1:9/actions"), false},
        {QStringLiteral("http://localhost:9/"), QStringLiteral("http://localhost:9/actions"), false},
        {QStringLiteral("http://[::1]:9/"), QStringLiteral("http://[::1]:9/actions"), false},
        {QStringLiteral("http://collector.example/"), std::nullopt, true},
        {QStringLiteral("http://10.0.0.1/"), std::nullopt, true},
        {QStringLiteral("ftp://collector.example/"), std::nullopt, true},
        {QStringLiteral("https:///actions"), std::nullopt, true},
        {QStringLiteral("collector.example"), std::nullopt, true},
        {QStringLiteral(""), std::nullopt, true},
        {qint64(42), std::nullopt, true},
    };
    for (const auto& [setting, endpoint, reported] : cases) {
        TrackerFixture fixture;
        auto tracker = fixture.make(setting);
        const auto actual = tracker->endpoint() ? std::optional(tracker->endpoint()->toString()) : std::nullopt;
        EXPECT_EQ(actual, endpoint) << setting.toString().toStdString();
        // Compared before anything is sent, since a failed send would add a line of its own.
        EXPECT_EQ(fixture.console.lines(), reported ? QStringList{off} : QStringList{})
            << setting.toString().toStdString();
        // Off or on, the event is kept locally.
        tracker->send(T::AppOpened{});
        EXPECT_EQ(fixture.logLines().size(), 1);
    }
}

TEST(DataHubTracker, AnUnwritableLogCostsOneLineAndSendingGoesOn)
{
    TrackerFixture fixture;
    test::FixtureServer server;
    server.setReply("/actions", {201});
    QDir().mkpath(paths::stateDir());
    // /dev/full can be opened, but writing to it fails as on a full disk. The folder has to exist
    // first to hold the link.
    ASSERT_EQ(::symlink("/dev/full", QFile::encodeName(fixture.log->path()).constData()), 0);
    auto tracker = fixture.make(server.url().toString());
    tracker->send(T::SignIn{});
    tracker->send(T::Logout{});
    ASSERT_TRUE(test::waitUntil([&] { return server.requests().size() == 2; }));
    // Both writes must have been tried before the lines are counted; otherwise a second report
    // could come too late to be noticed.
    fixture.log->waitUntilWritten();
    const QStringList lines = fixture.console.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines[0].startsWith("Cannot write the analytics log " + fixture.log->path() + ": "));
}

TEST(AnalyticsLog, AFileInTheWayOfTheFolderIsReportedOnce)
{
    test::TemporaryXdgDirs xdg;
    test::ConsoleCapture console;
    // A regular file stands where the log expects its folder, so nothing can be created beneath
    // it. Both appends fail, and the second must stay quiet.
    QFile blocker(xdg.root() + QStringLiteral("/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    AnalyticsLog log(blocker.fileName() + QStringLiteral("/analytics.jsonl"));
    log.append({{"a", 1}});
    log.append({{"a", 2}});
    log.waitUntilWritten();
    EXPECT_EQ(console.lines().size(), 1);
}

// A disk that fills in the middle of a line, played by a file-size limit in a child process.
TEST(AnalyticsLog, AFullDiskLeavesNoPartialLine)
{
    test::TemporaryXdgDirs xdg;
    const QString path = xdg.root() + QStringLiteral("/analytics.jsonl");
    // Runs in the child of the death test, so the size limit and the ignored signal never reach
    // the other tests.
    auto fillTheDisk = [&] {
        test::ConsoleCapture console;
        AnalyticsLog log(path);
        log.append({{"n", 1}});
        log.waitUntilWritten();
        // The length of the one good line, to which the file must return. SIGXFSZ is ignored next,
        // because by default it would kill the process; ignored, the write just fails.
        const qint64 whole = QFileInfo(path).size();
        ::signal(SIGXFSZ, SIG_IGN);
        // Leaves room for 100 more bytes: a line of over 1000 starts to fit and breaks off, which
        // is the case to be undone.
        const rlimit limit{rlim_t(whole + 100), rlim_t(whole + 100)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        log.append({{"padding", QString(1000, QLatin1Char('x'))}});
        log.append({{"padding", QString(1000, QLatin1Char('y'))}});
        log.waitUntilWritten();
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        // One newline and the old size together show that the fragment was removed.
        const bool intact = file.readAll().count('\n') == 1 && file.size() == whole;
        // The exit code carries the verdict to the parent. _exit runs no destructors, so the child
        // does not delete the temporary folder the parent still owns.
        _exit(intact && console.lines().size() == 1 ? 0 : 1);
    };
    EXPECT_EXIT(fillTheDisk(), ::testing::ExitedWithCode(0), "");
}

TEST(AnalyticsLog, RotatesAtOneMebibyteKeepingTwoOldFiles)
{
    test::TemporaryXdgDirs xdg;
    AnalyticsLog log;
    const QJsonObject body{{"padding", QString(100 * 1024, QLatin1Char('x'))}};
    // Lines of a little over 100 KiB go ten to a 1 MiB file. Of the 35, 0 to 9 are dropped, 10 to
    // 19 end in .2, 20 to 29 in .1 and 30 to 34 in the current file.
    for (int i = 0; i < 35; ++i) {
        QJsonObject numbered = body;
        numbered.insert("n", i);
        log.append(numbered);
    }
    log.waitUntilWritten();
    QList<int> numbers;
    // From the oldest file to the newest, so the numbers collected must rise by one throughout,
    // also across the file borders.
    for (const QString& suffix : {QStringLiteral(".2"), QStringLiteral(".1"), QString()}) {
        QFile file(log.path() + suffix);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << suffix.toStdString();
        EXPECT_LE(file.size(), AnalyticsLog::rotationSize);
        const QByteArray content = file.readAll();
        EXPECT_TRUE(content.endsWith('\n'));
        for (const QByteArray& line : content.split('\n'))
            if (!line.isEmpty())
                numbers << QJsonDocument::fromJson(line).object().value("body").toObject().value("n").toInt();
    }
    EXPECT_FALSE(QFile::exists(log.path() + QStringLiteral(".3")));
    // The newest lines, in order, with none lost between the files.
    ASSERT_FALSE(numbers.isEmpty());
    EXPECT_EQ(numbers.last(), 34);
    for (int i = 1; i < numbers.size(); ++i)
        EXPECT_EQ(numbers[i], numbers[i - 1] + 1);
    // Two full files of ten and the five newest lines make 25.
    EXPECT_GE(numbers.size(), 25);
}
