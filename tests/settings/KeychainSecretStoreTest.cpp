#include "foundation/KeychainSecretStore.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <future>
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
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("[D-BUS Service]\nName=%1\nExec=%2\n").arg(name, command).toUtf8());
        file.close();
        reload();
    }
    void clearActivatable(const QString& name)
    {
        QFile::remove(dir_.filePath(QStringLiteral("services/%1.service").arg(name)));
        reload();
    }

private:
    PrivateBus()
    {
        QDir(dir_.path()).mkpath(QStringLiteral("services"));
        const QString config = dir_.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        file.open(QIODevice::WriteOnly);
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
        daemon_.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                       QStringLiteral("--config-file=") + config});
        if (!daemon_.waitForStarted() || !daemon_.waitForReadyRead(10000))
            qFatal("PrivateBus: dbus-daemon did not start");
        address_ = QString::fromUtf8(daemon_.readLine().trimmed());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());
    }
    ~PrivateBus()
    {
        daemon_.kill();
        daemon_.waitForFinished();
    }

    void reload()
    {
        const QDBusMessage reply = QDBusConnection::sessionBus().call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ReloadConfig")));
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    }

    QTemporaryDir dir_;
    QProcess daemon_;
    QString address_;
};

// Owns the Secret Service's name and holds every call unanswered, until told to answer each
// with an error.
class SilentSecretService final : public QDBusVirtualObject {
public:
    explicit SilentSecretService(const QString& address)
        : connection_(QDBusConnection::connectToBus(address, QStringLiteral("silent-secrets")))
    {
        connection_.registerVirtualObject(QStringLiteral("/"), this, QDBusConnection::SubPath);
        if (!connection_.registerService(kSecretServiceName))
            qFatal("SilentSecretService: the name is taken");
    }
    ~SilentSecretService() override
    {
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
        return true;
    }
    QString introspect(const QString&) const override { return {}; }

    void answerWithErrors()
    {
        std::lock_guard lock(mutex_);
        answering_ = true;
        for (const QDBusMessage& message : std::exchange(held_, {}))
            connection_.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("refused")));
    }

private:
    QDBusConnection connection_;
    std::mutex mutex_;
    QList<QDBusMessage> held_;
    bool answering_ = false;
};

class KeychainSecretStoreTest : public ::testing::Test {
protected:
    // Runs `call` off the main thread, whose loop keeps serving the bus meanwhile; none when
    // it hangs (the bound is on a hang, far above the store's own limit).
    template<class F>
    static std::optional<std::invoke_result_t<F>> finish(F call)
    {
        auto pending = std::async(std::launch::async, std::move(call));
        if (!test::waitUntil([&] { return pending.wait_for(0s) == std::future_status::ready; }, 20s))
            return std::nullopt;
        return pending.get();
    }

    PrivateBus& bus = PrivateBus::instance();
};

int linesContaining(const test::ConsoleCapture& capture, const QString& fragment)
{
    return int(capture.lines().filter(fragment).size());
}

} // namespace

TEST_F(KeychainSecretStoreTest, WithoutTheSecretServiceSecretsLiveInMemoryAndOneLineSaysSo)
{
    test::ConsoleCapture capture;
    KeychainSecretStore store(QStringLiteral("VeloraTest"));
    EXPECT_EQ(store.read("token"), std::nullopt);
    EXPECT_FALSE(store.write("token", "secret-value"));
    EXPECT_EQ(store.read("token"), QStringLiteral("secret-value"));
    EXPECT_FALSE(store.write("token", "second"));
    EXPECT_EQ(store.read("token"), QStringLiteral("second"));
    EXPECT_FALSE(store.remove("token"));
    EXPECT_EQ(store.read("token"), std::nullopt);
    EXPECT_FALSE(store.keepsBeyondSession());

    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(capture.lines().front().contains("Secret Service is not available"));
    EXPECT_FALSE(capture.contains("secret-value"));
}

// A keyring that holds the name and never answers costs each call its time limit, and a
// failed read is asked again rather than taken for "no secret".
TEST_F(KeychainSecretStoreTest, AServiceThatNeverAnswersCostsEachCallItsLimitAndIsAskedAgain)
{
    SilentSecretService silent(bus.address());
    KeychainSecretStore store(QStringLiteral("VeloraTest"), 300ms);
    test::ConsoleCapture capture;

    const auto first = finish([&] { return store.read("token"); });
    ASSERT_TRUE(first.has_value()) << "the read hung";
    EXPECT_EQ(*first, std::nullopt);
    EXPECT_EQ(linesContaining(capture, R"(could not read "token")"), 1);

    // Answered now, so the keychain's queue moves on; the next read must ask again.
    silent.answerWithErrors();
    const auto second = finish([&] { return store.read("token"); });
    ASSERT_TRUE(second.has_value()) << "the read hung";
    EXPECT_EQ(*second, std::nullopt);
    EXPECT_EQ(linesContaining(capture, R"(could not read "token")"), 2);

    // A write the keychain did not confirm is reported, and its value serves this session.
    const auto written = finish([&] { return store.write("token", "secret-value"); });
    ASSERT_TRUE(written.has_value()) << "the write hung";
    EXPECT_FALSE(*written);
    EXPECT_EQ(store.read("token"), QStringLiteral("secret-value"));
    EXPECT_FALSE(capture.contains("secret-value"));
    EXPECT_FALSE(capture.contains("not available"));
}

TEST_F(KeychainSecretStoreTest, AKeyringTheBusCanStartCountsAsPresentAndTheFirstCallStartsIt)
{
    QTemporaryDir dir;
    const QString started = dir.filePath("started");
    bus.setActivatable(kSecretServiceName, QStringLiteral("/usr/bin/touch ") + started);
    KeychainSecretStore store(QStringLiteral("VeloraTest"), 2s);
    test::ConsoleCapture capture;

    const auto read = finish([&] { return store.read("token"); });
    bus.clearActivatable(kSecretServiceName);
    ASSERT_TRUE(read.has_value()) << "the read hung";
    // The stand-in keyring only touches its file and leaves, so the read itself fails.
    EXPECT_EQ(*read, std::nullopt);
    EXPECT_TRUE(QFile::exists(started));
    EXPECT_TRUE(store.keepsBeyondSession());
    EXPECT_FALSE(capture.contains("not available"));
}
