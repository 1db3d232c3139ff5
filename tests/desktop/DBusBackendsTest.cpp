#include "desktop/KdeBackend.h"
#include "desktop/XfceBackend.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <gtest/gtest.h>
#include <mutex>

using namespace velora;
using desktop::Monitor;

namespace {

const Monitor monitor{"7", "HDMI-1", QRect(1920, 0, 1280, 1024)};

// Names a file can have that would break a script, a command line or a URI spliced together.
const QStringList awkwardPaths{"/pictures/plain.png", "/pictures/with space.png", "/pictures/it's \"quoted\".png",
                               "/pictures/100%.png", "/pictures/grüße 画.png", "/pictures/line\nbreak.png",
                               "/pictures/\"); evil(); (\".png", QString("/pictures/sep") + QChar(0x2028) + ".png"};

bool serviceUp(const QString& name)
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(name);
}

} // namespace

// The real settings daemon, started here so it writes into the temporary configuration folder.
TEST(XfceBackend, PathsTravelAsTypedStringsPerMonitorAndWorkspace)
{
    test::TemporaryXdgDirs dirs;
    test::ChildProcess daemon;
    daemon.start("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd", {});
    ASSERT_TRUE(daemon.waitForStarted());
    ASSERT_TRUE(test::waitUntil([] { return serviceUp("org.xfce.Xfconf"); }));
    desktop::XfceBackend backend;
    for (const QString& path : awkwardPaths) {
        ASSERT_TRUE(backend.setPicture(monitor, path, nullptr)) << path.toStdString();
        EXPECT_EQ(backend.currentPicture(monitor), path);
    }
    QDBusMessage get = QDBusMessage::createMethodCall("org.xfce.Xfconf", "/org/xfce/Xfconf", "org.xfce.Xfconf", "GetProperty");
    get.setArguments({"xfce4-desktop", "/backdrop/screen0/monitorHDMI-1/workspace0/image-style"});
    const QDBusMessage style = QDBusConnection::sessionBus().call(get);
    ASSERT_EQ(style.type(), QDBusMessage::ReplyMessage) << style.errorMessage().toStdString();
    EXPECT_EQ(style.arguments().first().value<QDBusVariant>().variant(), QVariant(5));
    daemon.terminate();
    daemon.waitForFinished();
}

TEST(KdeBackend, WithoutPlasmaOnTheBusItFailsAtOnceWithOneLine)
{
    ASSERT_FALSE(serviceUp("org.kde.PlasmaShell"));
    test::ConsoleCapture console;
    desktop::KdeBackend plasma;
    EXPECT_FALSE(plasma.setPicture(monitor, "/pictures/a.png", nullptr));
    EXPECT_EQ(console.lines().size(), 1);
}

namespace {

// Plasma's shell as far as the backend uses it: keeps each script, answers with a set reply.
class PlasmaShellStub : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")
public:
    QStringList scripts() const
    {
        const std::lock_guard lock(mutex_);
        return scripts_;
    }
    void setReply(const QString& reply)
    {
        const std::lock_guard lock(mutex_);
        reply_ = reply;
    }

public Q_SLOTS:
    QString evaluateScript(const QString& script)
    {
        const std::lock_guard lock(mutex_);
        scripts_.append(script);
        return reply_;
    }

private:
    mutable std::mutex mutex_;
    QStringList scripts_;
    QString reply_;
};

// The backend's calls block the main thread, so the stub answers from a thread of its own.
struct PlasmaOnItsOwnThread {
    QThread thread;
    PlasmaShellStub* stub = new PlasmaShellStub;
    PlasmaOnItsOwnThread()
    {
        stub->moveToThread(&thread);
        thread.start();
        QMetaObject::invokeMethod(stub, [stub = stub] {
            auto connection = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "plasma-stub");
            connection.registerObject("/PlasmaShell", stub, QDBusConnection::ExportAllSlots);
            connection.registerService("org.kde.PlasmaShell");
        }, Qt::BlockingQueuedConnection);
    }
    ~PlasmaOnItsOwnThread()
    {
        QMetaObject::invokeMethod(stub, [stub = stub] {
            QDBusConnection::disconnectFromBus("plasma-stub");
            delete stub;
        }, Qt::BlockingQueuedConnection);
        thread.quit();
        thread.wait();
    }
};

// The JSON literal the script gives `image`, read back as the script engine would.
QString imageLiteral(const QString& script)
{
    const QString start = "var image = ";
    const qsizetype from = script.indexOf(start) + start.size();
    const qsizetype to = script.indexOf(";\n", from);
    const QString literal = script.mid(from, to - from);
    // A literal that ended early would leave script text after it, and not parse as one string.
    const QJsonArray parsed = QJsonDocument::fromJson(("[" + literal + "]").toUtf8()).array();
    return parsed.size() == 1 ? parsed.first().toString() : QStringLiteral("(broken literal)");
}

} // namespace

TEST(KdeBackend, TheScriptCarriesThePictureAsOneLiteralForTheMonitorsDesktop)
{
    PlasmaOnItsOwnThread plasma;
    ASSERT_TRUE(test::waitUntil([] { return serviceUp("org.kde.PlasmaShell"); }));
    desktop::KdeBackend backend;
    for (const QString& path : awkwardPaths) {
        ASSERT_TRUE(backend.setPicture(monitor, path, nullptr)) << path.toStdString();
        const QString script = plasma.stub->scripts().last();
        EXPECT_EQ(QUrl(imageLiteral(script)).toLocalFile(), path) << script.toStdString();
        EXPECT_TRUE(script.contains("{x: 1920, y: 0, width: 1280, height: 1024}"));
        EXPECT_TRUE(script.contains("\"org.kde.image\""));
    }
    // Encoded URIs hold no quote; the literal holds whatever text it is given.
    for (const QString& text : awkwardPaths)
        EXPECT_EQ(QJsonDocument::fromJson(("[" + desktop::KdeBackend::scriptLiteral(text) + "]").toUtf8()).array().first().toString(), text);
    plasma.stub->setReply(QUrl::fromLocalFile(awkwardPaths[2]).toString() + "\n");
    EXPECT_EQ(backend.currentPicture(monitor), awkwardPaths[2]);
}

#include "DBusBackendsTest.moc"
