#include "Shell/SingleInstance.h"

#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace velora {
namespace {

const QString probe = QStringLiteral(SINGLE_INSTANCE_PROBE);

// Runs the probe to its end, pumping this process's events meanwhile; `output` gets what it printed.
int runProbe(const QStringList& arguments, const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
             QByteArray* output = nullptr)
{
    QProcess process;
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
    QProcess first;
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
