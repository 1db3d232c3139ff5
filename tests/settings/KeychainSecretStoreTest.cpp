#include "foundation/KeychainSecretStore.h"
#include "support/ChildProcess.h"
#include "support/DismissingSecretService.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <mutex>

using namespace velora;
using namespace std::chrono_literals;

namespace {

const QString kSecretServiceName = QStringLiteral("org.freedesktop.secrets");

// A bus daemon of the tests' own, so they decide which services it can start. It becomes the
// process's session bus: the environment names it before anything dials one.
class PrivateBus {
public:
    // The function-local static is built once, at the first call, and destroyed at process exit.
    // One daemon therefore serves all the tests, and the session connection Qt caches stays good
    // from one test to the next.
    static PrivateBus& instance()
    {
        static PrivateBus bus;
        return bus;
    }

    const QString& address() const { return address_; }

    // Lets the bus start `name` by running `command`, until cleared.
    void setActivatable(const QString& name, const QString& command)
    {
        QFile file(dir_.filePath(QStringLiteral("services/%1.service").arg(name)));
        // A fatal assertion in a helper leaves only the helper: the calling test carries on with
        // the failure recorded.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, command).toUtf8());
        // QFile buffers its writes, so the file is closed before the reload; otherwise the daemon
        // could read an empty or partial entry.
        file.close();
        reload();
    }
    // The bus is shared, so a test that made a name startable has to clear it again, or later
    // tests would find a keyring the bus can start. Deleting the file is followed by a reload, so
    // that the daemon drops the entry it has already read.
    void clearActivatable(const QString& name)
    {
        QFile::remove(dir_.filePath(QStringLiteral("services/%1.service").arg(name)));
        reload();
    }

private:
    PrivateBus()
    {
        // QFile does not create folders, so this one has to exist before setActivatable writes an
        // entry into it.
        QDir(dir_.path()).mkpath(QStringLiteral("services"));
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
        // Both %1 marks become the temporary folder. With unix:dir= the daemon picks the socket's
        // name itself, so the full address is known only from what it prints.
        file.write(QStringLiteral(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <servicedir>%1/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                       .arg(dir_.path())
                       .toUtf8());
        file.close();
        // With --nofork the daemon stays the very process that daemon_ started, so killing daemon_
        // ends it. The 1 in --print-address is the file descriptor, standard output, which is read
        // below.
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + config});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(10000))
            qFatal("PrivateBus: dbus-daemon did not start");
        // readLine keeps the line's newline, which must not become part of the address.
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    // The call blocks until the daemon replies, so callers can rely on the new set of startable
    // services once this returns.
    void reload()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    // Declared before daemon_ and so destroyed after it: the folder with the socket and
    // configuration outlives the process using them.
    QTemporaryDir dir_;
    test::ChildProcess daemon_;
    QString address_;
};

// Owns the Secret Service's name and holds every call unanswered, until told to answer each
// with an error.
class SilentSecretService final : public QDBusVirtualObject {
public:
    explicit SilentSecretService(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets")))
    {
        // The object is registered before the name is claimed, so no call can reach the name while
        // nothing handles it. SubPath at the root brings in the calls for every path below it too.
        connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        if (!connection_.registerService(kSecretServiceName))
            qFatal("SilentSecretService: the name is taken");
    }
    ~SilentSecretService() override
    {
        // Callers still waiting get their error while the connection is open; after the disconnect
        // no reply could be sent.
        answerWithErrors();
        connection_.unregisterService(kSecretServiceName);
        connection_.unregisterObject(QStringLiteral("/"), QDBusConnection::UnregisterTree);
        QDBusConnection::disconnectFromBus(QStringLiteral("silent-secrets"));
    }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection&) override
    {
        std::lock_guard lock(mutex_);
        if (answering_)
            connection_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused")));
        else
            held_.append(message);
        // True tells QtDBus that the message is dealt with, even when it is only held. On false
        // QtDBus would send an error reply itself, and the keyring would not be silent.
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    int held() const
    {
        std::lock_guard lock(mutex_);
        return int(held_.size());
    }

    void answerWithErrors()
    {
        // The flag changes and the list empties under one lock, so a call is either held and
        // answered here or comes later and is answered by handleMessage. Emptying the list also
        // keeps the destructor's second round from answering a call twice.
        std::lock_guard lock(mutex_);
        answering_ = true;
        for (const QDBusMessage& message : std::exchange(held_, {}))
            connection_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused")));
    }

private:
    QDBusConnection connection_;
    mutable std::mutex mutex_;
    QList<QDBusMessage> held_;
    bool answering_ = false;
};

// One answer of a store, caught on whatever thread it comes, even after the test let go of it.
template<class T>
struct Answer {
    struct State {
        std::mutex mutex;
        // For a read, T is itself optional: an empty outer value means that no answer came, while
        // an empty inner one is the answer "no secret".
        std::optional<T> value;
        std::optional<QString> failed;
    };
    // The callbacks copy the shared pointer instead of capturing this, so an answer that arrives
    // after the Answer is gone still writes to live memory.
    explicit Answer(const rx::Observable<T>& call)
    {
        call.subscribe(
            [state = state](const T& value) {
                std::lock_guard lock(state->mutex);
                state->value = value;
            },
            [state = state](std::exception_ptr error) {
                std::lock_guard lock(state->mutex);
                state->failed = describe(error);
            });
    }
    bool arrived() const
    {
        std::lock_guard lock(state->mutex);
        return state->value.has_value() || state->failed.has_value();
    }
    // Pumps the main loop meanwhile; the bound is on a hang.
    bool await() const
    {
        // Gives false when the time runs out, so tests assert on it before they look at value() or
        // failed().
        return test::waitUntil([this] { return arrived(); }, 20s);
    }
    std::optional<T> value() const
    {
        std::lock_guard lock(state->mutex);
        return state->value;
    }
    std::optional<QString> failed() const
    {
        std::lock_guard lock(state->mutex);
        return state->failed;
    }

    std::shared_ptr<State> state = std::make_shared<State>();
};

class KeychainSecretStoreTest : public ::testing::Test {
protected:
    // Bound while the fixture is constructed, so the bus runs and its address is set before any
    // test body creates a store.
    PrivateBus& bus = PrivateBus::instance();
};

// Counts lines, not occurrences: a line that has the fragment twice counts once.
int linesContaining(const test::ConsoleCapture& capture, const QString& fragment)
{
    return int(capture.lines().filter(fragment).size());
}

} // namespace

TEST_F(KeychainSecretStoreTest, WithoutTheSecretServiceNothingLastsBeyondTheSessionAndOneLineSaysSo)
{
    // Capturing starts before the store exists, so a line logged during its construction would
    // count as well.
    test::ConsoleCapture capture;
    KeychainSecretStore store(QStringLiteral("VeloraTest"));
    Answer<std::optional<QString>> read(store.read("token"));
    ASSERT_TRUE(read.await());
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(*read.value(), std::nullopt);
    // A write and a removal both answer false, "not kept", instead of failing. With the read that
    // makes three calls, yet one console line.
    for (const std::optional<QString>& secret : {std::optional<QString>("secret-value"), std::optional<QString>()}) {
        Answer<bool> written(store.write("token", secret));
        ASSERT_TRUE(written.await());
        EXPECT_EQ(written.value(), false);
    }
    EXPECT_TRUE(store.finish(0ms));

    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().front().contains("Secret Service is not available"));
    EXPECT_FALSE(capture.contains("secret-value"));
}

// A keyring that holds its name and never answers: each call returns at once on the calling
// thread, its answer comes when the keyring gives one, and a failed read is asked again.
TEST_F(KeychainSecretStoreTest, ACallReturnsAtOnceAndItsAnswerComesWhenTheKeyringGivesIt)
{
    SilentSecretService silent(bus.address());
    KeychainSecretStore store(QStringLiteral("VeloraTest"));
    test::ConsoleCapture capture;

    Answer<bool> written(store.write("token", QStringLiteral("secret-value")));
    Answer<std::optional<QString>> read(store.read("token"));
    // Once a call is held, the checks below show an unanswered keyring and not merely a request
    // that has yet to be sent.
    ASSERT_TRUE(test::waitUntil([&] { return silent.held() > 0; }, 20s)) << "the keyring was never asked";
    EXPECT_FALSE(written.arrived());
    EXPECT_FALSE(read.arrived());
    // With two calls outstanding and no time allowed, finish has to say that it is not done.
    EXPECT_FALSE(store.finish(0ms));

    silent.answerWithErrors();
    ASSERT_TRUE(written.await());
    ASSERT_TRUE(read.await());
    // A refusal by the keyring arrives as an error, unlike the plain false given when there is no
    // Secret Service.
    EXPECT_FALSE(written.value().has_value());
    ASSERT_TRUE(written.failed().has_value());
    EXPECT_TRUE(written.failed()->contains(R"(could not write "token")")) << written.failed()->toStdString();
    EXPECT_FALSE(read.value().has_value()) << "a failed read is not \"no secret\"";
    EXPECT_TRUE(store.finish(20s));
    EXPECT_EQ(linesContaining(capture, R"(could not write "token")"), 1);
    EXPECT_EQ(linesContaining(capture, R"(could not read "token")"), 1);

    // The count going from 1 to 2 shows that the second read went to the keyring again and did not
    // reuse the first failure.
    Answer<std::optional<QString>> again(store.read("token"));
    ASSERT_TRUE(again.await());
    EXPECT_EQ(linesContaining(capture, R"(could not read "token")"), 2);
    EXPECT_FALSE(capture.contains("secret-value"));
    EXPECT_FALSE(capture.contains("not available"));
}

TEST_F(KeychainSecretStoreTest, AKeyringTheBusCanStartCountsAsPresentAndTheFirstCallStartsIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("started");
    // The file's appearance proves that the bus ran the command. touch never claims the service's
    // name, so no keyring comes up behind it.
    bus.setActivatable(kSecretServiceName, QStringLiteral("/usr/bin/touch ") + file);
    KeychainSecretStore store(QStringLiteral("VeloraTest"));
    test::ConsoleCapture capture;

    // The stand-in keyring only touches its file and leaves: the call's answer is the bus's to
    // give, whenever its time runs out.
    Answer<std::optional<QString>> read(store.read("token"));
    // The outcome is kept and checked only after the entry is cleared, so a timeout cannot leave
    // the shared bus with a startable keyring.
    const bool started = test::waitUntil([&] { return QFile::exists(file); }, 20s);
    bus.clearActivatable(kSecretServiceName);
    EXPECT_TRUE(started);
    EXPECT_FALSE(capture.contains("not available"));
}

// The keyring keeps the sign-in but stays locked: its prompt is dismissed. That is no answer
// about the secret, so the read fails rather than saying none is kept.
TEST_F(KeychainSecretStoreTest, AKeyringLeftLockedFailsTheReadRatherThanSayingNothingIsKept)
{
    // As the program keeps it: text under its service and the secret's key.
    test::DismissingSecretService keyring(bus.address(), {{QStringLiteral("server"), QStringLiteral("VeloraTest")},
                                                          {QStringLiteral("user"), QStringLiteral("token")},
                                                          {QStringLiteral("type"), QStringLiteral("plaintext")}});
    KeychainSecretStore store(QStringLiteral("VeloraTest"));
    test::ConsoleCapture capture;

    Answer<std::optional<QString>> read(store.read("token"));
    ASSERT_TRUE(read.await());
    // Seeing the prompt requested shows that the read found the locked item and tried to unlock
    // it, so the failure below comes from the dismissal.
    EXPECT_TRUE(keyring.calls().contains(QStringLiteral("Prompt"))) << keyring.calls().join(' ').toStdString();
    EXPECT_FALSE(read.value().has_value()) << "a locked keyring read as no secret kept";
    ASSERT_TRUE(read.failed().has_value());
    EXPECT_TRUE(read.failed()->contains(R"(could not read "token")")) << read.failed()->toStdString();
}
