/*
 * Exercises the foundation helpers against real process and kernel state: XDG variables, folder
 * owners and modes, console lines, the session bus, and the sockets credentials would travel over.
 * The endpoint tests work in two layers. Kernel-style tables composed as text are first passed
 * straight to the judging functions; then real listeners and connections are judged, through the
 * kernel's own tables or through a table source the test puts in place. The working folder, the
 * refusal clock and the table source belong to the whole process, so a test that replaces one puts
 * it back at its end.
 */
#include "foundation/Console.h"
#include "foundation/ConsoleLatch.h"
#include "foundation/Date.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/Error.h"
#include "foundation/Fatal.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/SessionBus.h"
#include "support/ForeignListener.h"
#include "support/TestSupport.h"
#include "support/UnaddressedSessionBus.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velora;

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace,
// where QString is. The quotes make an empty string or a trailing space visible in a failure
// message.
void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace velora {

// Stands in velora so that argument-dependent lookup finds it from GoogleTest. Whatever is neither
// allowed nor refused prints as "closed", so a new enumerator needs a branch of its own here.
void PrintTo(ConnectionUse use, std::ostream* out)
{
    *out << (use == ConnectionUse::allowed ? "allowed" : use == ConnectionUse::refused ? "refused" : "closed");
}

// Found by the same lookup as the printer above. Whatever is neither of the two users' sides
// prints as "gone".
void PrintTo(ServerSide side, std::ostream* out)
{
    *out << (side == ServerSide::thisUser ? "this user's" : side == ServerSide::anotherUser ? "another user's" : "gone");
}

} // namespace velora

namespace {

// Gives the permission bits with the file type masked off, so 0700 can be compared directly. A
// path that can't be read gives 0, which differs from every mode the tests ask for.
mode_t modeOf(const QString& path)
{
    struct stat info {};
    // lstat looks at a link itself and not at its target, so a link to a private folder does not
    // pass for one.
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// A folder of another user's: made so where the test may, else one of root's.
QString anotherUsersFolder(const QString& path)
{
    // Only root can give a folder away with chown.
    if (::geteuid() != 0)
        return QStringLiteral("/");
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), 0700);
    // The folder already has mode 0700, so its owner is the only thing left that can make it
    // unfit.
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
    return path;
}

// Makes the folder if needed and then sets its mode with chmod, because the mode mkpath gives
// depends on the umask and an existing folder keeps its old one. Callers also pass wider modes,
// such as 0755 for a folder that others may enter.
QString privateFolder(const QString& path, mode_t mode = 0700)
{
    QDir().mkpath(path);
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

} // namespace

TEST(Date, KeepsMicrosecondsThroughConversions)
{
    const auto a = Date::fromMicroseconds(1'700'000'000'123'456);
    const auto b = a.addingMicroseconds(1);
    EXPECT_LT(a, b);
    // Exact equality asks for a difference taken in whole microseconds. Subtracting two counts of
    // seconds near 1.7e9 held as doubles would give a multiple of about 0.24 microseconds, which
    // is not 1e-6.
    EXPECT_EQ(b.timeIntervalSince(a), 1e-6);
    // A double near 1.7e9 seconds has steps of about 0.24 microseconds, fine enough to tell
    // neighbouring microseconds apart. The way back has to round to the nearest one: cutting off
    // the fraction could land one microsecond short.
    EXPECT_EQ(Date::fromSeconds(a.secondsSinceEpoch()).microseconds(), a.microseconds());
    // The distant past lies before the epoch, so its count is negative and still has to sort and
    // convert to a calendar date correctly.
    EXPECT_LT(Date::distantPast(), Date::fromMicroseconds(0));
    EXPECT_EQ(Date::distantPast().toDateTime().date().year(), 1);
}

TEST(Paths, FollowTheXdgEnvironment)
{
    test::TemporaryXdgDirs dirs;
    EXPECT_EQ(paths::configDir(), dirs.root() + "/config/Velora");
    EXPECT_EQ(paths::dataDir(), dirs.root() + "/data/Velora");
    EXPECT_EQ(paths::cacheDir(), dirs.root() + "/cache/Velora");
    // The folder has to exist once its path has been asked for, so that a caller can write into it
    // straight away.
    EXPECT_TRUE(QDir(paths::cacheDir()).exists());
}

TEST(Paths, RelativeXdgValuesAreIgnored)
{
    test::TemporaryXdgDirs dirs;
    const QString home = dirs.root() + QStringLiteral("/home");
    // The defaults are built from HOME, so it points into the temporary root and the expected
    // paths stay out of the real home folder.
    const test::SavedVariable homeVariable("HOME", home);
    const QString workingFolder = QDir::currentPath();
    QDir().mkpath(dirs.root() + QStringLiteral("/cwd"));
    // A relative value used as it stands would resolve against the working folder. An empty one of
    // the test's own makes such a stray folder easy to find at the end.
    ASSERT_TRUE(QDir::setCurrent(dirs.root() + QStringLiteral("/cwd")));
    struct Row {
        const char* variable;
        // nullopt leaves the variable unset, while an empty string sets it to nothing. Both have
        // to lead to the default.
        std::optional<QString> value;
        std::function<QString()> dir;
        QString expected;
    };
    // Each relative spelling falls back to the default below HOME: a bare name, a leading "./", a
    // trailing slash, and "~/cache", whose tilde is an ordinary character because no shell expands
    // it. Only the absolute value in the last row is taken, with Velora appended.
    const std::vector<Row> rows{
        {"XDG_CONFIG_HOME", QStringLiteral("config"), paths::configDir, home + QStringLiteral("/.config/Velora")},
        {"XDG_DATA_HOME", QStringLiteral("./data"), paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_CACHE_HOME", QStringLiteral("~/cache"), paths::cacheDir, home + QStringLiteral("/.cache/Velora")},
        {"XDG_STATE_HOME", QStringLiteral("state/"), paths::stateDir, home + QStringLiteral("/.local/state/Velora")},
        {"XDG_DATA_HOME", QString(), paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_DATA_HOME", std::nullopt, paths::dataDir, home + QStringLiteral("/.local/share/Velora")},
        {"XDG_DATA_HOME", dirs.root() + QStringLiteral("/absolute"), paths::dataDir,
         dirs.root() + QStringLiteral("/absolute/Velora")},
    };
    for (const Row& row : rows) {
        const test::SavedVariable variable(row.variable, row.value);
        EXPECT_EQ(row.dir(), row.expected) << row.variable << "=" << row.value.value_or("(unset)").toStdString();
    }
    // The check comes after all rows, so a folder made by any of them would show up, such as
    // "config" or "~".
    EXPECT_EQ(QDir(dirs.root() + QStringLiteral("/cwd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList())
        << "nothing lands in the working folder";
    // The working folder belongs to the whole process. Left as it is, later tests would run in a
    // folder that goes away with the temporary root.
    QDir::setCurrent(workingFolder);

    // Splitting at the colons gives "relative", "/etc/one", an empty part and "/etc/two". The two
    // absolute paths are kept, in their order.
    const test::SavedVariable systemDirs("XDG_CONFIG_DIRS", QStringLiteral("relative:/etc/one::/etc/two"));
    EXPECT_EQ(paths::baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")),
              (QStringList{QStringLiteral("/etc/one"), QStringLiteral("/etc/two")}));
    // An empty list counts as unset, so the default given as the second argument is returned.
    systemDirs.set(QString());
    EXPECT_EQ(paths::baseDirs("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg")), QStringList{QStringLiteral("/etc/xdg")});
}

TEST(Paths, TheRuntimeFolderIsTheUsersOwnOrNone)
{
    QTemporaryDir root;
    // Mode 01777 is that of a shared temporary folder: anyone may create names in it, so the
    // fallback's name may already be taken by something unfit.
    const QString temporary = privateFolder(root.filePath(QStringLiteral("tmp")), 01777);
    const test::SavedVariable tmpdir("TMPDIR", temporary);
    // The effective user id in the name gives each user a fallback of their own in the shared
    // folder.
    const QString fallback = temporary + QStringLiteral("/velora-runtime-") + QString::number(::geteuid());
    const QString own = privateFolder(root.filePath(QStringLiteral("run")));
    struct Row {
        const char* name;
        // A function and not a value, so that the folder or link is made when its row runs and not
        // while the table is built.
        std::function<std::optional<QString>()> runtime;  // XDG_RUNTIME_DIR
        // Runs after the fallback of the row before has been removed and before the runtime folder
        // is asked for.
        std::function<void()> prepareFallback;
        // nullopt means that no folder may be used at all, which differs from falling back to the
        // temporary folder.
        std::optional<QString> expected;
    };
    const auto nothing = [] {};
    // The first rows vary XDG_RUNTIME_DIR: a value that is not a private folder of the user's own
    // leads to the fallback. The later rows leave it unset and vary what already stands at the
    // fallback's path, where there is nothing further to fall back to.
    const std::vector<Row> rows{
        {"the user's private folder", [&] { return own; }, nothing, own},
        {"unset", [] { return std::nullopt; }, nothing, fallback},
        {"missing", [&] { return root.filePath(QStringLiteral("missing")); }, nothing, fallback},
        {"relative", [] { return QStringLiteral("run"); }, nothing, fallback},
        {"others may enter", [&] { return privateFolder(root.filePath(QStringLiteral("open")), 0755); }, nothing, fallback},
        {"another user's", [&] { return anotherUsersFolder(root.filePath(QStringLiteral("theirs"))); }, nothing, fallback},
        {"a link to the user's folder",
         [&] {
             // The link's target would pass every check by itself, so this row shows that the link
             // is refused for being a link.
             QFile::link(own, root.filePath(QStringLiteral("link")));
             return root.filePath(QStringLiteral("link"));
         },
         nothing, fallback},
        {"fallback already there and private", [] { return std::nullopt; }, [&] { privateFolder(fallback); }, fallback},
        {"fallback others may enter", [] { return std::nullopt; }, [&] { privateFolder(fallback, 0777); }, std::nullopt},
        {"fallback another user's", [] { return std::nullopt; }, [&] { anotherUsersFolder(fallback); }, std::nullopt},
        {"fallback a link to the user's folder", [] { return std::nullopt; }, [&] { QFile::link(own, fallback); },
         std::nullopt},
        {"fallback a file",
         [] { return std::nullopt; },
         [&] {
             // Opening for writing creates the file, and the destructor closes it. ASSERT_TRUE
             // returns from the enclosing function, which works here because the lambda returns
             // void.
             QFile file(fallback);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
         },
         std::nullopt},
    };
    for (const Row& row : rows) {
        // Removes a file or a link left by the row before. It has to come before the recursive
        // removal, which would otherwise go through a link into the user's own folder.
        QFile::remove(fallback);
        QDir(fallback).removeRecursively();
        row.prepareFallback();
        const test::SavedVariable runtime("XDG_RUNTIME_DIR", row.runtime());
        EXPECT_EQ(paths::runtimeDir(), row.expected) << row.name;
        // An expected nullopt never equals the path, so the mode is looked at only where the
        // fallback is to be used. It has to be 0700 whether the row made the folder or the call
        // did.
        if (row.expected == fallback) {
            EXPECT_EQ(modeOf(fallback), mode_t(0700)) << row.name;
        }
    }
}

TEST(Console, LinesReachTheCapture)
{
    test::ConsoleCapture capture;
    console("Received error boom");
    EXPECT_EQ(capture.lines(), QStringList{"Received error boom"});
}

TEST(ConsoleLatch, SaysAFailureOnceUntilItEnds)
{
    test::ConsoleCapture capture;
    ConsoleLatch latch;
    // Failures are kept apart by key, here the unnamed one and "port 1". "full 1" is printed and
    // "full 2" is not, because the unnamed failure is still going on.
    latch.fail(QStringLiteral("full 1"));
    latch.fail(QStringLiteral("full 2"));
    latch.fail(QStringLiteral("port 1 refused"), QStringLiteral("port 1"));
    latch.fail(QStringLiteral("port 1 refused again"), QStringLiteral("port 1"));
    // Ends the failure of "port 1" alone: "full 3" below stays silent, while the next failure of
    // "port 1" is printed again.
    latch.recover(QStringLiteral("port 1"));
    latch.fail(QStringLiteral("full 3"));
    latch.fail(QStringLiteral("port 1 refused once more"), QStringLiteral("port 1"));
    // Ends the unnamed failure, so "full 4" is printed. The second call finds nothing to end and
    // has to change nothing.
    latch.recover();
    latch.recover();
    latch.fail(QStringLiteral("full 4"));
    EXPECT_EQ(capture.lines(),
              (QStringList{"full 1", "port 1 refused", "port 1 refused once more", "full 4"}));
}

TEST(Error, DescribeGivesTheMessage)
{
    EXPECT_EQ(describe(std::make_exception_ptr(Error("broken"))), "broken");
    // The braces make a null exception pointer, which has to give empty text: rethrowing a null
    // pointer to read its message would be undefined behaviour.
    EXPECT_EQ(describe({}), "");
}

// GoogleTest runs suites whose names end in DeathTest before the others, as a death test starts a
// child process and is best run before threads exist. EXPECT_DEATH passes only if the child dies
// and its error output matches the text.
TEST(FatalDeathTest, PrintsAndAborts)
{
    EXPECT_DEATH(fatal("Must override"), "Must override");
}

TEST(SessionBus, WithoutAnAddressNothingIsDialled)
{
    // Has to stand before the bus is asked for, so that the missing address is what the call
    // finds.
    const test::UnaddressedSessionBus unaddressed;
    EXPECT_FALSE(sessionBus().isConnected());
    // A failed dial would leave the bus unconnected too, so only the count shows that none was
    // tried.
    EXPECT_EQ(unaddressed.dials(), 0);
}

namespace {

// Lines as the kernel writes them (x86, so addresses in little-endian words): `local` and
// `remote` are the address and port of each end, `state` 01 is ESTABLISHED, 03 SYN_RECV, 06
// TIME_WAIT, 0A LISTEN. The rows of `letGo` have no inode: no process holds them.
using SocketRow = std::tuple<const char*, const char*, const char*, uint>;

// Composes a table in the kernel's layout, one row for each socket in the order given. `letGo`
// holds row numbers counted from 0; those rows get inode 0, the others 40000 plus their number, so
// a held socket never has inode 0.
QByteArray connectionTable(const std::vector<SocketRow>& sockets, const std::set<int>& letGo = {})
{
    // The kernel's tables open with a line of headings, so the reader has to get past one here as
    // well.
    QByteArray text = "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";
    int slot = 0;
    for (const auto& [local, remote, state, uid] : sockets) {
        // Each arg call fills the lowest placeholder still open, so the calls have to follow the
        // numbering. Row 0 with the values 0100007F:2116, 0A and 1000 becomes "   0:
        // 0100007F:2116", then the remote end, 0A, the fixed columns, the user 1000 and the inode
        // 40000.
        text += QStringLiteral("%1: %2 %3 %4 00000000:00000000 00:00000000 00000000 %5        0 %6 1 "
                               "0000000000000000 100 0 0 10 0\n")
                    .arg(slot, 4)
                    .arg(QLatin1String(local), QLatin1String(remote), QLatin1String(state))
                    .arg(uid, 5)
                    .arg(letGo.count(slot) ? 0 : 40000 + slot)
                    .toLatin1();
        ++slot;
    }
    return text;
}

// A listener has no peer, so each row gets an all-zero remote end. The state stays a parameter so
// that a case can also give a socket that is not listening.
QByteArray socketTable(std::initializer_list<std::tuple<const char*, const char*, uint>> sockets)
{
    std::vector<SocketRow> listeners;
    for (const auto& [local, state, uid] : sockets)
        listeners.emplace_back(local, "00000000:0000", state, uid);
    return connectionTable(listeners);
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
    // ::1 in the same form: the last word has the bytes 00 00 00 01 and is written 01000000.
    const char* v6loopback = "00000000000000000000000001000000:2116";
    struct Case {
        const char* name;
        QByteArray tcp;
        QByteArray tcp6;
        QList<QHostAddress> addresses;
        ListenerOwner owner;
    };
    const ListenerOwner mine = ListenerOwner::thisUser;
    const ListenerOwner theirs = ListenerOwner::anotherUser;
    const ListenerOwner none = ListenerOwner::nobody;
    for (const Case& c : std::vector<Case>{
             {"own listener", socketTable({{loopback, "0A", me}}), socketTable({}), v4, mine},
             {"another user's", socketTable({{loopback, "0A", other}}), socketTable({}), v4, theirs},
             {"none", socketTable({}), socketTable({}), v4, none},
             {"no tables", "", "", v4, none},
             {"own socket not listening", socketTable({{loopback, "01", me}}), socketTable({}), v4, none},
             {"own listener on another port", socketTable({{"0100007F:2117", "0A", me}}), socketTable({}), v4, none},
             {"another user's listener on another port", socketTable({{"0100007F:2117", "0A", other}}), socketTable({}), v4,
              none},
             {"another user's socket connected to the port, not listening",
              connectionTable({{"0100007F:C350", "0100007F:2116", "01", other}}), socketTable({}), v4, none},
             {"own on another loopback address", socketTable({{"0200007F:2116", "0A", me}}), socketTable({}), v4, none},
             {"own, another user's on another port",
              socketTable({{"0100007F:2117", "0A", other}, {loopback, "0A", me}}), socketTable({}), v4, mine},
             {"v4-mapped, own", socketTable({}), socketTable({{mapped, "0A", me}}), v4, mine},
             {"v4-mapped, another user's", socketTable({{loopback, "0A", me}}), socketTable({{mapped, "0A", other}}), v4, theirs},
             {"another user's on every v4 address, own on the address asked for",
              socketTable({{"00000000:2116", "0A", other}, {loopback, "0A", me}}), socketTable({}), v4, mine},
             {"another user's on every v4 address", socketTable({{"00000000:2116", "0A", other}}), socketTable({}), v4,
              theirs},
             {"own on the address asked for, another user's on every address", socketTable({{loopback, "0A", me}}),
              socketTable({{"00000000000000000000000000000000:2116", "0A", other}}), v4, mine},
             {"own elsewhere, another user's on every address", socketTable({{"0200007F:2116", "0A", me}}),
              socketTable({{"00000000000000000000000000000000:2116", "0A", other}}), v4, theirs},
             {"own on every address, another user's on the address asked for", socketTable({{loopback, "0A", other}}),
              socketTable({{"00000000000000000000000000000000:2116", "0A", me}}), v4, theirs},
             {"own on every address", socketTable({}), socketTable({{"00000000000000000000000000000000:2116", "0A", me}}),
              v4, mine},
             {"localhost, own on both", socketTable({{loopback, "0A", me}}), socketTable({{v6loopback, "0A", me}}),
              localhost, mine},
             {"localhost, another user's on ::1", socketTable({{loopback, "0A", me}}),
              socketTable({{v6loopback, "0A", other}}), localhost, theirs},
             {"localhost, own on 127.0.0.1, another user's on every address", socketTable({{loopback, "0A", me}}),
              socketTable({{"00000000000000000000000000000000:2116", "0A", other}}), localhost, theirs},
             {"::1 is not 127.0.0.1", socketTable({}), socketTable({{v6loopback, "0A", me}}), v4, none},
             {"torn line", socketTable({{loopback, "0A", me}}) + "   9: 0100007F:2116 00000000:0000 0A", socketTable({}), v4,
              mine},
         }) {
        SCOPED_TRACE(c.name);
        // A refusal tells whether another user's socket may take the connection or none listens.
        EXPECT_EQ(listenerOwner(me, c.addresses, 8470, c.tcp, c.tcp6), c.owner);
        // The yes-or-no form is true for this user alone: no listener counts as a refusal just as
        // another user's does.
        EXPECT_EQ(isListenerOwnedBy(me, c.addresses, 8470, c.tcp, c.tcp6), c.owner == mine);
    }
}

TEST(EndpointPolicy, CredentialsGoToAPlainLoopbackPortOnlyWhileThisUserListensThere)
{
    const test::ReservedNamesAnswered otherComputers;
    QTcpServer own;
    // No port is given, so the system picks a free one and parallel runs do not collide.
    ASSERT_TRUE(own.listen(QHostAddress::LocalHost));
    const QUrl listened(QStringLiteral("http://127.0.0.1:%1/account").arg(own.serverPort()));
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QUrl unheard(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    // The port is put into the URL before the close, because a closed server reports port 0. What
    // is left is a loopback port that nobody listens on.
    closed.close();

    test::ConsoleCapture capture;
    EXPECT_TRUE(mayCarryCredentials(listened));
    // Over https the answer does not depend on a listener: nothing is set up at port 1, and it
    // still passes.
    for (const char* secure : {"https://127.0.0.1:1/", "https://catalogue.example/"})
        EXPECT_TRUE(mayCarryCredentials(QUrl(secure))) << secure;
    // In clear to another computer, or not over http at all: never.
    for (const char* clear : {"http://catalogue.example/", "http://192.168.1.20:8470/", "http://localhost.example/",
                              "ftp://127.0.0.1/", "ws://127.0.0.1:1/", "http:///account", "not a url"})
        EXPECT_FALSE(mayCarryCredentials(QUrl(clear))) << clear;
    // The clear-text refusals say nothing either. A line is written for a loopback port without
    // this user's listener, not for every address that is turned down.
    EXPECT_TRUE(capture.lines().isEmpty());

    EXPECT_FALSE(mayCarryCredentials(unheard));
    // Another path at the same port belongs to the same refusal, so it adds no second line.
    EXPECT_FALSE(mayCarryCredentials(unheard.resolved(QUrl("api/v1/favorites"))));
    const QString line = test::loopbackRefusal(unheard.port());
    EXPECT_EQ(capture.lines().join('\n').toStdString(), line.toStdString()) << "said once";

    // The port is heard again for a minute, and said again after it is lost once more.
    auto now = std::chrono::steady_clock::now();
    // The lambda holds `now` by reference, so adding to it moves the clock without waiting. It
    // starts from the real steady clock because the first refusal was timed before this one was
    // put in.
    setRefusalClock([&now] { return now; });
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, unheard.port()));
    EXPECT_TRUE(mayCarryCredentials(unheard));
    // Exactly one minute has to be enough. The refusal two lines below then counts as a new one
    // and is written again.
    now += std::chrono::minutes(1);
    closed.close();
    EXPECT_FALSE(mayCarryCredentials(unheard));
    // Takes the lambda out before the local it refers to goes out of scope.
    setRefusalClock({});
    EXPECT_EQ(capture.lines().join('\n').toStdString(), QStringList({line, line}).join('\n').toStdString());
}

TEST(EndpointPolicy, TheServerSideOfAConnectionIsReadFromTheKernelsTables)
{
    const uint me = 1000;
    const uint other = 1001;
    // The service at 127.0.0.1:8470 (2116 in hex), the client at 127.0.0.1:50000 (C350).
    const char* service = "0100007F:2116";
    // 50000 is C350 in hex: 12 x 4096 + 3 x 256 + 80.
    const char* client = "0100007F:C350";
    const char* mappedService = "0000000000000000FFFF00000100007F:2116";
    const char* mappedClient = "0000000000000000FFFF00000100007F:C350";
    const char* v6Service = "00000000000000000000000001000000:2116";
    const char* v6Client = "00000000000000000000000001000000:C350";
    const QHostAddress v4("127.0.0.1");
    const QHostAddress v6("::1");
    struct Case {
        const char* name;
        QByteArray tcp;
        QByteArray tcp6;
        QHostAddress address;
        ServerSide side;
    };
    using enum ServerSide;
    // The client's own row, with the two ends the other way round. It belongs to this user in
    // every case, so taking it for the server's side would give a wrong yes.
    const auto clientSide = std::make_tuple(client, service, "01", me);
    // The row that counts has the service as its local end and the client as its remote end, ports
    // included, and its user decides. Inode 0 alone does not make it gone: in state 01 the
    // connection still waits in the listener's queue. With states 04 and 05, where the closing has
    // begun, inode 0 means the process has let go. State 05 with an inode is closed for sending
    // only and still has its owner.
    for (const Case& c : std::vector<Case>{
             {"own", connectionTable({{service, "00000000:0000", "0A", me}, {service, client, "01", me}, clientSide}),
              "", v4, thisUser},
             {"taken by another user's listener, own listener since",
              connectionTable({{service, "00000000:0000", "0A", me}, {service, client, "01", other}, clientSide}), "",
              v4, anotherUser},
             {"own, not yet taken from its listener's queue",
              connectionTable({{service, client, "01", me}, clientSide}, {0}), "", v4, thisUser},
             {"another user's, not yet taken from its listener's queue",
              connectionTable({{service, client, "01", other}, clientSide}, {0}), "", v4, anotherUser},
             {"handshake under way, own listener", connectionTable({{service, client, "03", me}, clientSide}), "", v4,
              thisUser},
             {"handshake under way, another user's listener", connectionTable({{service, client, "03", other}, clientSide}),
              "", v4, anotherUser},
             {"closed by this user's process", connectionTable({{service, client, "05", me}, clientSide}, {0}), "", v4, gone},
             {"closed by another user's process", connectionTable({{service, client, "04", other}, clientSide}, {0}), "",
              v4, gone},
             {"another user's, closed for sending only", connectionTable({{service, client, "05", other}, clientSide}), "",
              v4, anotherUser},
             {"only the client's end", connectionTable({clientSide}), "", v4, gone},
             {"own, of another client", connectionTable({{service, "0100007F:C351", "01", me}, clientSide}), "", v4, gone},
             {"own, to another port", connectionTable({{"0100007F:2117", client, "01", me}, clientSide}), "", v4, gone},
             {"an earlier connection of the same ports, closed", connectionTable({{service, client, "06", 0}, clientSide}),
              "", v4, gone},
             {"own dual-stack listener's", connectionTable({clientSide}),
              connectionTable({{mappedService, mappedClient, "01", me}}), v4, thisUser},
             {"another user's dual-stack listener's", connectionTable({clientSide}),
              connectionTable({{mappedService, mappedClient, "01", other}}), v4, anotherUser},
             {"::1, own", "", connectionTable({{v6Service, v6Client, "01", me}, {v6Client, v6Service, "01", me}}), v6,
              thisUser},
             {"::1, another user's", "", connectionTable({{v6Service, v6Client, "01", other}}), v6, anotherUser},
             {"no tables", "", "", v4, gone},
         }) {
        SCOPED_TRACE(c.name);
        // Both ends have the same loopback address, so the ports alone tell client from service.
        EXPECT_EQ(connectionServerSide(me, c.address, 50000, c.address, 8470, c.tcp, c.tcp6), c.side);
    }
}

// A connection of the test's own to its listener on IPv4 loopback, and each side as the kernel's
// tables write it.
struct LoopbackConnection {
    // Declared before the connection, so the connection is destroyed first. Nothing in this struct
    // takes the connection from the listener's queue: the kernel completes it without that.
    QTcpServer service;
    QTcpSocket connection;

    // Has to have returned true before the URL or either side is asked for, as both ports are 0
    // until then. It blocks for up to five seconds and needs no event loop.
    bool make()
    {
        if (!service.listen(QHostAddress::LocalHost))
            return false;
        connection.connectToHost(QHostAddress::LocalHost, service.serverPort());
        return connection.waitForConnected(5000);
    }
    // The path follows the port directly, so it has to begin with a slash.
    QUrl url(const char* path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(service.serverPort()).arg(QLatin1String(path))); }
    QByteArray serverSide() const { return side(service.serverPort()); }
    QByteArray clientSide() const { return side(connection.localPort()); }
    // The port is written as four upper-case hex digits with leading zeros, as in the tables: 8470
    // gives 0100007F:2116 and 80 gives 0100007F:0050.
    static QByteArray side(quint16 port) { return QStringLiteral("0100007F:%1").arg(port, 4, 16, QLatin1Char('0')).toUpper().toLatin1(); }
};

TEST(EndpointPolicy, CredentialsGoOverAConnectionOnlyWhileItsServerSideIsThisUsers)
{
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.make());
    QTcpServer& service = loopback.service;
    QTcpSocket& connection = loopback.connection;
    const QUrl url = loopback.url("/api/v1/favorites");
    test::ConsoleCapture capture;
    EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::allowed) << "the kernel's own tables";

    // The same connection as a table that names another user for its server side.
    const QByteArray serverSide = loopback.serverSide();
    // Both arrays are named locals because the table rows hold bare pointers into them, and the
    // lambda below runs again each time the tables are read.
    const QByteArray clientSide = loopback.clientSide();
    setSocketTablesSource([&] {
        // One more than the effective user id is enough to be somebody else; no such user has to
        // exist. The IPv6 table stays empty.
        return SocketTables{connectionTable({{serverSide.constData(), clientSide.constData(), "01", ::geteuid() + 1}}), {}};
    });
    EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::refused);
    EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::refused);
    // Gives the kernel's tables back, as the check after it shows, and drops the lambda that
    // refers to this test's locals.
    setSocketTablesSource({});
    EXPECT_EQ(capture.lines(), QStringList{test::loopbackRefusal(service.serverPort())}) << "said once";
    EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::allowed) << "the kernel's tables again";

    // No connection is no other user's either: nothing goes over it, and nothing more is said.
    QTcpSocket unconnected;
    // "closed" is kept apart from "refused": a connection that has ended says nothing about who
    // holds the port, so it must not be reported as another user's.
    EXPECT_EQ(mayUseConnection(unconnected, url, true), ConnectionUse::closed);
    EXPECT_EQ(capture.lines().size(), 1);
}

// A port changing hands again and again, as its listener is looked at and as connections to it
// are judged: its refusal is one state, said once, however often the port comes back between.
TEST(EndpointPolicy, APortThatKeepsChangingHandsIsSaidOnce)
{
    LoopbackConnection loopback;
    ASSERT_TRUE(loopback.make());
    QTcpSocket& connection = loopback.connection;
    const QUrl url = loopback.url("/api/v1/sections");
    const QByteArray serverSide = loopback.serverSide();
    const QByteArray clientSide = loopback.clientSide();
    // The table source reads this by reference, so assigning to it changes hands at the next look
    // at the tables.
    uint owner = ::geteuid();
    setSocketTablesSource([&] {
        return SocketTables{connectionTable({{serverSide.constData(), clientSide.constData(), "01", owner}}), {}};
    });
    auto now = std::chrono::steady_clock::now();
    // The clock stands still through the loop below, so the port never counts as held for a
    // minute, however many rounds there are.
    setRefusalClock([&now] { return now; });
    test::ConsoleCapture capture;
    for (int change = 0; change < 500; ++change) {
        owner = ::geteuid() + 1;
        // The owner is passed in directly here, while the connection check below reads it from the
        // table. Both have to share one refusal for the port, or two lines would appear.
        EXPECT_FALSE(judgeListener(url, ListenerOwner::anotherUser));
        EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::refused);
        owner = ::geteuid();
        EXPECT_TRUE(judgeListener(url, ListenerOwner::thisUser));
        EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::allowed);
    }
    EXPECT_EQ(capture.lines().size(), 1);
    EXPECT_EQ(capture.lines().value(0), test::loopbackRefusal(loopback.service.serverPort()));

    // Once the port has been the user's for a minute, losing it is a new state, said again.
    for (const auto held : {std::chrono::seconds(59), std::chrono::seconds(60)}) {
        // In the first round the port is held for 59 seconds and its loss stays silent. In the
        // second it is allowed again, held for 60 seconds, and its loss is written, which makes
        // two lines with the one from the loop above.
        owner = ::geteuid();
        EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::allowed);
        now += held;
        owner = ::geteuid() + 1;
        EXPECT_EQ(mayUseConnection(connection, url, true), ConnectionUse::refused);
    }
    setRefusalClock({});
    setSocketTablesSource({});
    EXPECT_EQ(capture.lines().size(), 2) << "said again only after the minute";
}

// The kernel, asked of one port's listeners and of one connection, names their owners: of both
// address families, through a dual-stack listener, and another user's where the test may make one.
TEST(EndpointPolicy, TheKernelNamesTheOwnersOfListenersAndConnections)
{
    const test::ReservedNamesAnswered otherComputers;
    const auto url = [](const char* host, quint16 port) { return QUrl(QStringLiteral("http://%1:%2/").arg(host).arg(port)); };
    const auto connected = [](QTcpSocket& socket, const QHostAddress& address, quint16 port) {
        socket.connectToHost(address, port);
        return socket.waitForConnected(5000);
    };
    test::ConsoleCapture capture;
    // The third address is Qt's dual-stack one. Its socket is an IPv6 one, so the IPv4 connection
    // made to it below is found under a v4-mapped address.
    for (const QHostAddress& bound : {QHostAddress(QHostAddress::LocalHost), QHostAddress(QHostAddress::LocalHostIPv6),
                                      QHostAddress(QHostAddress::Any)}) {
        SCOPED_TRACE(bound.toString().toStdString());
        QTcpServer own;
        ASSERT_TRUE(own.listen(bound));
        // An IPv6 address needs brackets in a URL, or its colons would be read as the start of the
        // port.
        const char* host = bound == QHostAddress(QHostAddress::LocalHostIPv6) ? "[::1]" : "127.0.0.1";
        EXPECT_EQ(listenerOwnerAt(url(host, own.serverPort())), ListenerOwner::thisUser);
        QTcpSocket connection;
        // The any-address is one to listen on, so the client goes to IPv4 loopback for it,
        // matching the host in the URL.
        ASSERT_TRUE(connected(connection, bound == QHostAddress(QHostAddress::LocalHostIPv6) ? bound
                                                                                               : QHostAddress(QHostAddress::LocalHost),
                              own.serverPort()));
        EXPECT_EQ(mayUseConnection(connection, url(host, own.serverPort()), true), ConnectionUse::allowed);
        own.close();
        EXPECT_EQ(listenerOwnerAt(url(host, own.serverPort())), ListenerOwner::nobody);
    }
    // A loopback address over https counts as elsewhere too: only plain http is judged by its
    // listener.
    EXPECT_EQ(listenerOwnerAt(QUrl("https://127.0.0.1:1/")), ListenerOwner::elsewhere);
    EXPECT_EQ(listenerOwnerAt(QUrl("http://catalogue.example/")), ListenerOwner::elsewhere);
    EXPECT_TRUE(capture.lines().isEmpty());

    // The checks above need no second user and have already run when the rest is skipped.
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    EXPECT_EQ(listenerOwnerAt(url("127.0.0.1", foreign.port())), ListenerOwner::anotherUser);
    // The name may resolve to ::1 as well, where this listener need not be; another user's on one
    // of the addresses decides.
    EXPECT_EQ(listenerOwnerAt(url("localhost", foreign.port())), ListenerOwner::anotherUser);
    QTcpSocket theirs;
    ASSERT_TRUE(connected(theirs, QHostAddress(QHostAddress::LocalHost), foreign.port()));
    EXPECT_EQ(mayUseConnection(theirs, url("127.0.0.1", foreign.port()), true), ConnectionUse::refused);
    // Asking for the listener's owner writes nothing. The single line comes from the refused
    // connection.
    EXPECT_EQ(capture.lines(), QStringList{test::loopbackRefusal(foreign.port())});
}

namespace {

// The IPv6 addresses of the machine's interfaces, as the kernel lists them.
QList<QHostAddress> interfacesIpv6()
{
    QFile file(QStringLiteral("/proc/net/if_inet6"));
    QList<QHostAddress> found;
    // Without IPv6 in the kernel the file is missing. The list is then empty and the caller adds
    // no rows.
    if (!file.open(QIODevice::ReadOnly))
        return found;
    for (const QByteArray& line : file.readAll().split('\n')) {
        // Each line begins with the address as 32 hex digits without colons, in plain reading
        // order and not in the reversed words of the socket tables.
        const QByteArray hex = line.left(32);
        // Passes over the empty piece that split leaves after the last newline.
        if (hex.size() != 32)
            continue;
        QString text;
        // Puts a colon after each group of four digits except the last, so 31 zeros and a 1 become
        // 0000:0000:0000:0000:0000:0000:0000:0001, which QHostAddress reads as ::1.
        for (int group = 0; group < 8; ++group)
            text += QString::fromLatin1(hex.mid(group * 4, 4)) + (group < 7 ? QStringLiteral(":") : QString());
        found.append(QHostAddress(text));
    }
    return found;
}

} // namespace

// A connection to any of these stays on this machine: loopback, the any-addresses (which reach
// loopback), the addresses of its interfaces, in each spelling.
TEST(EndpointPolicy, EveryAddressOfThisMachineIsThisMachine)
{
    std::vector<std::pair<QString, bool>> rows{
        {"127.0.0.1", true},       {"127.3.2.1", true},          {"::1", true},
        {"0.0.0.0", true},         {"::", true},                 {"::ffff:0.0.0.0", true},
        {"::ffff:0:0", true},      {"::ffff:127.0.0.1", true},   {"::ffff:7f00:2", true},
        {"203.0.113.9", false},    {"::ffff:203.0.113.9", false}, {"2001:db8::1", false},
        {"8.8.8.8", false},        {"fe80::dead:beef", false},
    };
    // A machine with nothing but loopback has no such address, and these two rows are then left
    // out.
    if (const std::optional<QHostAddress> outside = test::addressOutsideLoopback()) {
        rows.emplace_back(outside->toString(), true);
        rows.emplace_back(QStringLiteral("::ffff:") + outside->toString(), true);
    }
    for (const QHostAddress& address : interfacesIpv6())
        rows.emplace_back(address.toString(), true);
    for (const auto& [address, ofThisMachine] : rows)
        EXPECT_EQ(isAddressOfThisMachine(QHostAddress(address)), ofThisMachine) << address.toStdString();
    // A null address names no machine and has to give false.
    EXPECT_FALSE(isAddressOfThisMachine(QHostAddress()));
}

// Every name of this computer is judged by who listens at its port, as the web engine's
// requests and the reachability ask: another user's listener on 0.0.0.0 holds each of them, and
// this user's own serves each. Names elsewhere are not judged.
TEST(EndpointPolicy, EveryNameOfThisComputerIsJudgedByItsListener)
{
    const test::ReservedNamesAnswered otherComputers;
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    // Bound to every IPv4 address, so each IPv4 name of this computer reaches it. The test's own
    // server below does the same on another port, and each row asks about both.
    test::ForeignListener foreign(false, 0, QHostAddress(QHostAddress::AnyIPv4));
    ASSERT_NE(foreign.port(), 0);
    QTcpServer own;
    ASSERT_TRUE(own.listen(QHostAddress::AnyIPv4));
    const ListenerOwner mine = ListenerOwner::thisUser;
    const ListenerOwner theirs = ListenerOwner::anotherUser;
    const ListenerOwner none = ListenerOwner::nobody;
    const ListenerOwner elsewhere = ListenerOwner::elsewhere;
    struct Row {
        QString host;
        ListenerOwner atForeign;
        ListenerOwner atOwn;
    };
    std::vector<Row> rows{
        {"127.0.0.1", theirs, mine},
        {"0.0.0.0", theirs, mine},
        {"[::ffff:0.0.0.0]", theirs, mine},
        {"[::ffff:0:0]", theirs, mine},
        {"[::ffff:127.0.0.1]", theirs, mine},
        {"localhost", theirs, mine},
        {"LOCALHOST", theirs, mine},
        {"localhost.", theirs, mine},
        {"x.localhost", theirs, mine},
        // IPv6 loopback, which listeners on 0.0.0.0 do not take.
        {"[::]", none, none},
        {"[::1]", none, none},
        {"203.0.113.9", elsewhere, elsewhere},
        {"catalogue.example", elsewhere, elsewhere},
    };
    // The host name is judged as what it resolves to here.
    switch (const test::HostName host = test::hostName(); host.reach) {
    case test::HostName::Reach::unresolved:
        // Only this row is left out, with a note in the output. GTEST_SKIP would end the test and
        // lose the other rows.
        std::cout << "[ SKIPPED  ] " << host.described() << ": no connection goes to it\n";
        break;
    case test::HostName::Reach::ipv4OfThisMachine:
        rows.push_back({host.name, theirs, mine});
        break;
    case test::HostName::Reach::ipv6OfThisMachine:
        // Both servers listen on IPv4 alone, so a name that leads to an IPv6 address finds nobody
        // at either port.
        rows.push_back({host.name, none, none});
        break;
    case test::HostName::Reach::elsewhere:
        rows.push_back({host.name, elsewhere, elsewhere});
        break;
    }
    if (const std::optional<QHostAddress> outside = test::addressOutsideLoopback()) {
        rows.push_back({outside->toString(), theirs, mine});
        rows.push_back({QStringLiteral("[::ffff:%1]").arg(outside->toString()), theirs, mine});
    }
    test::ConsoleCapture capture;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host.toStdString());
        const QUrl atForeign(QStringLiteral("http://%1:%2/").arg(row.host).arg(foreign.port()));
        const QUrl atOwn(QStringLiteral("http://%1:%2/").arg(row.host).arg(own.serverPort()));
        // A host that does not parse has to fail here, before it is judged as some other place.
        ASSERT_TRUE(atForeign.isValid());
        EXPECT_EQ(listenerOwnerAt(atForeign), row.atForeign);
        EXPECT_EQ(listenerOwnerAt(atOwn), row.atOwn);
        // Being on this computer does not depend on a listener: [::1] has nobody at the port and
        // still counts, while only the rows marked elsewhere do not.
        EXPECT_EQ(isPlainHttpToThisComputer(atForeign), row.atForeign != elsewhere);
    }
    EXPECT_TRUE(capture.lines().isEmpty());
}

// A connection whose server side its process closed, or reset, is nobody's: the kernel finds it
// let go, or not at all, and the check says so without a word or a refusal, also once the client
// has seen it end. One the service has not yet taken from its listener's queue is the service's.
TEST(EndpointPolicy, TheKernelTellsAConnectionItsServiceClosedFromAnotherUsers)
{
    QTcpServer service;
    ASSERT_TRUE(service.listen(QHostAddress::LocalHost));
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/api/v1/sections").arg(service.serverPort()));
    test::ConsoleCapture capture;
    int refusals = 0;
    // Subscribed before the first check so that no refusal goes uncounted. A refusal could be
    // posted without a console line, so both are looked at in the end.
    rx::Disposable posted = NotificationCenter::defaultCenter()
                                .notifications(endpointRefusedNotification)
                                .subscribe([&](const Notification&) { ++refusals; });
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "reset" : "closed");
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, service.serverPort());
        ASSERT_TRUE(client.waitForConnected(5000));
        // The kernel completes the handshake before the service accepts, so the connection is
        // already in the tables, with the listener's user and no inode.
        EXPECT_EQ(mayUseConnection(client, url, true), ConnectionUse::allowed) << "queued at the listener";
        ASSERT_TRUE(service.waitForNewConnection(5000));
        QTcpSocket* serverSide = service.nextPendingConnection();
        ASSERT_NE(serverSide, nullptr);
        EXPECT_EQ(mayUseConnection(client, url, true), ConnectionUse::allowed) << "taken";
        if (reset) {
            // Lingering switched on with a time of zero makes the close send a reset and drop the
            // connection at once. Without it, the kernel keeps the closed side for a while, held
            // by no process.
            const linger abrupt{1, 0};
            ASSERT_EQ(::setsockopt(int(serverSide->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt), 0);
        }
        serverSide->abort();
        delete serverSide;
        // The client has not yet handled any event, so its socket still looks connected. The
        // answer comes from the kernel's tables, where the server's side is let go or missing.
        EXPECT_EQ(mayUseConnection(client, url, true), ConnectionUse::closed);
        // Seen by the client before it is checked, as when the service ends it at once: the socket
        // then names no peer.
        ASSERT_TRUE(test::waitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
        EXPECT_EQ(mayUseConnection(client, url, true), ConnectionUse::closed) << "seen by the client";
    }
    // Ends the subscription before `refusals`, which the lambda refers to, goes out of scope.
    posted.dispose();
    EXPECT_EQ(refusals, 0);
    EXPECT_EQ(capture.lines().join('\n').toStdString(), "");
}
