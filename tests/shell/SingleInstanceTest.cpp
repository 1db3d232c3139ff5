#include "Shell/SingleInstance.h"

#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <atomic>
#include <thread>
#include <unistd.h>

namespace velora {
namespace {

const QString probe = QStringLiteral(SINGLE_INSTANCE_PROBE);

// Runs the probe to its end, pumping this process's events meanwhile; `output` gets what it printed.
int runProbe(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
             QByteArray* output = nullptr)
{
    test::ChildProcess process;
    process.setProcessEnvironment(environment);
    process.start(probe, arguments);
    const bool ended = test::waitUntil([&] { return process.state() == QProcess::NotRunning; });
    if (output)
        *output = process.readAllStandardOutput();
    return ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

QProcessEnvironment withoutBus(const QTemporaryDir& dir)
{
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + dir.filePath("none"));
    return environment;
}

TEST(SingleInstance, ALaterStartActivatesTheFirstOverTheSessionBusAndEnds)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    QTemporaryDir runtime;
    QStringList ids;
    auto first = SingleInstance::claim([&](const QString& id) { ids << id; }, runtime.path());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::busName));

    // The launch's startup id comes along: the first needs its time to be let to the front.
    EXPECT_EQ(runProbe({QStringLiteral("start"), runtime.path(), QStringLiteral("velora42_TIME1234567")}), 0);
    EXPECT_EQ(ids, QStringList{QStringLiteral("velora42_TIME1234567")});
    EXPECT_EQ(runProbe({QStringLiteral("start"), runtime.path()}), 0);
    EXPECT_EQ(ids, (QStringList{QStringLiteral("velora42_TIME1234567"), QString()}));

    first.reset();
    EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(SingleInstance::busName));
    EXPECT_EQ(runProbe({QStringLiteral("start"), runtime.path()}), 3);
}

TEST(SingleInstance, TheBusObjectAnswersActivateAndNothingElse)
{
    QTemporaryDir runtime;
    int activations = 0;
    auto first = SingleInstance::claim([&](const QString&) { ++activations; }, runtime.path());
    ASSERT_NE(first, nullptr);
    const auto call = [](const QString& interface, const QString& method, const QVariantList& arguments) {
        QDBusMessage message =
            QDBusMessage::createMethodCall(SingleInstance::busName, SingleInstance::objectPath, interface, method);
        message.setArguments(arguments);
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    };
    const QDBusMessage introspection = call(QStringLiteral("org.freedesktop.DBus.Introspectable"),
                                            QStringLiteral("Introspect"), {});
    const QString xml = introspection.arguments().value(0).toString();
    EXPECT_TRUE(xml.contains(QStringLiteral("<method name=\"Activate\">")));
    EXPECT_FALSE(xml.contains(QStringLiteral("<method name=\"Open\">")));
    const QString application = QStringLiteral("org.freedesktop.Application");
    EXPECT_EQ(call(application, QStringLiteral("Open"), {QStringList(), QVariantMap()}).type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(call(application, QStringLiteral("ActivateAction"), {QString(), QVariantList(), QVariantMap()}).type(),
              QDBusMessage::ErrorMessage);
    EXPECT_EQ(activations, 0);
    EXPECT_EQ(call(application, QStringLiteral("Activate"), {QVariantMap()}).type(), QDBusMessage::ReplyMessage);
    EXPECT_EQ(activations, 1);
}

TEST(SingleInstance, WithoutASessionBusALockAndALocalSocketDoTheSame)
{
    QTemporaryDir runtime;
    const auto environment = withoutBus(runtime);
    test::ChildProcess first;
    first.setProcessEnvironment(environment);
    first.start(probe, {QStringLiteral("hold"), runtime.path()});
    ASSERT_TRUE(test::waitUntil([&] { return first.canReadLine(); }));
    EXPECT_EQ(first.readLine(), QByteArray("first\n"));

    EXPECT_EQ(runProbe({QStringLiteral("start"), runtime.path(), QStringLiteral("velora42_TIME1234567")}, environment), 0);
    ASSERT_TRUE(test::waitUntil([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.readAll(), QByteArray("activated velora42_TIME1234567\n"));
    EXPECT_EQ(first.exitCode(), 0);

    // The first is gone, leaving its socket behind: the next start takes over.
    EXPECT_EQ(runProbe({QStringLiteral("start"), runtime.path()}, environment), 3);
}

// Peers of the local socket that connect and say nothing, made on a thread of their own while
// this one serves the socket.
class SilentPeers {
public:
    SilentPeers(const QString& socketPath, int count)
    {
        std::atomic<bool> done = false;
        std::thread connecting([&] {
            for (int i = 0; i < count; ++i) {
                const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address = {};
                address.sun_family = AF_UNIX;
                const QByteArray path = QFile::encodeName(socketPath);
                std::copy(path.begin(), path.end(), address.sun_path);
                if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
                    fds_.push_back(fd);
                else
                    ::close(fd);
            }
            done = true;
        });
        test::waitUntil([&] { return done.load(); }, std::chrono::seconds(30));
        connecting.join();
    }
    // One more peer, connected on this thread without turning its loop: the server hears of it
    // in its next turn, with whatever else has come by then.
    void connectOneMore(const QString& socketPath)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(socketPath);
        std::copy(path.begin(), path.end(), address.sun_path);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
            fds_.push_back(fd);
        else
            ::close(fd);
    }
    // Peer `index` breaks its silence with `line`, as a later start does once connected.
    bool say(int index, const QByteArray& line) const
    {
        return ::send(fds_[std::size_t(index)], line.constData(), std::size_t(line.size()), MSG_NOSIGNAL) == line.size();
    }
    ~SilentPeers()
    {
        for (const int fd : fds_)
            ::close(fd);
    }
    int connected() const { return int(fds_.size()); }
    // Whether the other end closed peer `index`.
    bool closed(int index) const
    {
        char byte = 0;
        const ssize_t read = ::recv(fds_[std::size_t(index)], &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return read == 0 || (read < 0 && errno != EAGAIN);
    }
    int open() const
    {
        int count = 0;
        for (int i = 0; i < connected(); ++i)
            count += closed(i) ? 0 : 1;
        return count;
    }

private:
    std::vector<int> fds_;
};

// The first start, on its local socket as without a session bus, on virtual time.
struct FirstStartWithoutBus {
    FirstStartWithoutBus()
    {
        const test::SavedVariable noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        first = SingleInstance::claim([this](const QString& id) { ids << id; }, runtime.path());
    }
    QString socketPath() const { return runtime.filePath(QStringLiteral("Velora.socket")); }

    QTemporaryDir runtime;
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope{scheduler};
    // The ids it is asked to show.
    QStringList ids;
    std::unique_ptr<SingleInstance> first;
};

// Without a bus, the first start's local socket gives a peer 3 s to send its line and holds 16
// at once, the newest: silent peers of this user's own cost it no more, and a later start that
// comes after any number of them still gets through.
TEST(SingleInstance, WithoutABusASilentPeerIsClosedAfterThreeSecondsAndSixteenAtMostAreHeld)
{
    FirstStartWithoutBus start;
    ASSERT_NE(start.first, nullptr);
    const QString socketPath = start.socketPath();

    SilentPeers peers(socketPath, 40);
    ASSERT_EQ(peers.connected(), 40);
    EXPECT_TRUE(test::waitUntil([&] { return peers.open() == 16; })) << peers.open() << " of 40 held";
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(peers.closed(i), i < 24) << "peer " << i << ": the oldest go first";
    start.scheduler->advanceBy(std::chrono::milliseconds(2999));
    QCoreApplication::processEvents();
    EXPECT_EQ(peers.open(), 16) << "closed before their 3 s";
    start.scheduler->advanceBy(std::chrono::milliseconds(1));
    EXPECT_TRUE(test::waitUntil([&] { return peers.open() == 0; })) << peers.open() << " held past their 3 s";

    SilentPeers many(socketPath, 900);
    ASSERT_EQ(many.connected(), 900);
    EXPECT_EQ(runProbe({QStringLiteral("start"), start.runtime.path(), QStringLiteral("velora7_TIME42")},
                       withoutBus(start.runtime)),
              0);
    EXPECT_EQ(start.ids, QStringList{QStringLiteral("velora7_TIME42")});
    EXPECT_LE(many.open(), 16);
}

// A later start that connected among a burst of silent peers and whose line arrives in the same
// turn of the loop as the peer that pushes it out of the 16: its line is acted on before it is
// closed (it used to be closed unread, and the launch was lost).
TEST(SingleInstance, WithoutABusALineAlreadyReceivedIsActedOnBeforeItsPeerIsClosed)
{
    // On virtual time: no peer reaches its 3 s here, however slow the machine.
    FirstStartWithoutBus start;
    ASSERT_NE(start.first, nullptr);
    const QString socketPath = start.socketPath();

    // 16 that go, then the later start (peer 16) and 15 more: the later start is the oldest held.
    SilentPeers peers(socketPath, 32);
    ASSERT_EQ(peers.connected(), 32);
    ASSERT_TRUE(test::waitUntil([&] { return peers.open() == 16; })) << peers.open() << " of 32 held";
    ASSERT_FALSE(peers.closed(16));

    ASSERT_TRUE(peers.say(16, "activate velora3_TIME99\n"));
    peers.connectOneMore(socketPath);
    ASSERT_EQ(peers.connected(), 33);
    ASSERT_TRUE(test::waitUntil([&] { return peers.closed(16); }));
    EXPECT_EQ(start.ids, QStringList{QStringLiteral("velora3_TIME99")});
    EXPECT_FALSE(peers.closed(32));
}

TEST(SingleInstance, WithoutABusAFolderThatCannotHoldTheLockIsSaidAndNotTakenForAnotherCopy)
{
    QTemporaryDir dir;
    const auto environment = withoutBus(dir);
    QFile file(dir.filePath(QStringLiteral("file")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    struct Row {
        const char* name;
        QString runtimeFolder;
        int exitCode;
        QByteArray said;
    };
    const std::vector<Row> rows{
        {"a folder of its own", dir.filePath(QStringLiteral("run/Velora")), 3, {}},
        {"no runtime folder", QString(), 4,
         "Cannot tell whether Velora already runs: there is no session bus, and neither XDG_RUNTIME_DIR"},
        {"a folder under a file", file.fileName() + QStringLiteral("/Velora"), 4,
         "Cannot tell whether Velora already runs: cannot lock " + QFile::encodeName(file.fileName()) + "/Velora/Velora.lock"},
    };
    for (const Row& row : rows) {
        QByteArray output;
        EXPECT_EQ(runProbe({QStringLiteral("start"), row.runtimeFolder}, environment, &output), row.exitCode) << row.name;
        EXPECT_TRUE(output.startsWith(row.said)) << row.name << ": " << output.toStdString();
    }
}

} // namespace
} // namespace velora
