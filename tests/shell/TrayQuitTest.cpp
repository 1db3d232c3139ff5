#include "Program/Program.h"

#include "Application/VeloraApplication.h"
#include "Preferences/Preferences.h"
#include "Service/Service.h"
#include "Shell/AppDelegate.h"
#include "Shell/MainWindowService.h"
#include "Worker/WorkerProtocol.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/DBusMenu.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "rx/DisposeBag.h"
#include "rx/Rx.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

kit::Window* mainWindow()
{
    const auto& controller = MainWindowService::instance()->windowController();
    return controller && controller->isWindowLoaded() ? controller->window() : nullptr;
}

bool mainWindowShown()
{
    return mainWindow() && mainWindow()->isVisible();
}

kit::Window* visibleWindowNamed(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible())
            return qobject_cast<kit::Window*>(widget);
    return nullptr;
}

// The workers that keep the flag: all but the player, which ends the list.
bool workersStarted(bool started)
{
    const auto workers = Service::shared().workers();
    return workers.size() > 1 && std::all_of(workers.begin(), workers.end() - 1, [started](const auto& worker) {
        return worker->isStarted() == started;
    });
}

// The desktop's tray host: a connection of its own, calling without blocking the program.
class TrayHost {
public:
    TrayHost() : bus_(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("tray-host"))) {}
    ~TrayHost() { QDBusConnection::disconnectFromBus(QStringLiteral("tray-host")); }

    QDBusMessage call(const QString& service, const QString& path, const QString& interface, const QString& member,
                      const QVariantList& arguments)
    {
        auto message = QDBusMessage::createMethodCall(service, path, interface, member);
        message.setArguments(arguments);
        QDBusPendingCall pending = bus_.asyncCall(message);
        EXPECT_TRUE(test::waitUntil([&] { return pending.isFinished(); }));
        return pending.reply();
    }

    // Opens the item's menu as a host that draws it does, and clicks the entry with that label.
    bool choose(const QString& service, const QString& label)
    {
        const QDBusMessage menuPath =
            call(service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("Get"), {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Menu")});
        const QString path = menuPath.arguments().value(0).value<QDBusVariant>().variant().value<QDBusObjectPath>().path();
        const QString menu = QStringLiteral("com.canonical.dbusmenu");
        const QDBusMessage reply = call(service, path, menu, QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage)
            return false;
        kit::DBusMenuLayout layout;
        reply.arguments().value(1).value<QDBusArgument>() >> layout;
        for (const kit::DBusMenuLayout& entry : layout.children)
            if (entry.properties.value(QStringLiteral("label")).toString() == label)
                return call(service, path, menu, QStringLiteral("Event"),
                            {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(QString())), 0u})
                           .type()
                       == QDBusMessage::ReplyMessage;
        return false;
    }

private:
    QDBusConnection bus_;
};

// The program as it starts, with a tray host on the bus: the user keeps it running when the
// main window closes, then quits from the main menu and at last from the tray item's menu.
TEST(TrayQuit, AfterKeepRunningTheMainMenuOnlyClosesTheWindowAndTheTrayItemsQuitEndsTheProgram)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    test::FakeStatusNotifierWatcher watcher;
    ASSERT_TRUE(watcher.ownsName());
    test::TemporaryXdgDirs dirs;
    // Nothing answers there: the catalogue screens show their offline state.
    qputenv("VELORA_CATALOGUE_URL", "http://127.0.0.1:9/");
    resources::load();
    Service::shared().preferences()->setIsFirstLaunch(false);
    QObject scene;
    registerInterfaces(&scene);
    VeloraApplication::instance();
    AppDelegate delegate;
    kit::Application::shared().setDelegate(&delegate);

    int terminations = 0;
    bool stoppedWhenTold = false;
    rx::DisposeBag bag;
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationWillTerminate)
        .subscribe([&](const Notification&) {
            ++terminations;
            stoppedWhenTold = workersStarted(false);
        })
        .disposed(bag);
    bool scriptEnded = false;
    auto script = [&] {
        ASSERT_TRUE(test::waitUntil(mainWindowShown));
        ASSERT_TRUE(workersStarted(true));

        // The first close asks; the user keeps the program running.
        mainWindow()->performClose();
        kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
        ASSERT_NE(dialog, nullptr);
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        ASSERT_EQ(Service::shared().preferences()->closeMenuApp(), std::optional<bool>(false));
        ASSERT_TRUE(test::waitUntil([] { return !mainWindowShown(); }));

        // Back again, then Ctrl+Q: the window closes and the program goes on in the tray.
        VeloraApplication::instance().launch(nullptr);
        ASSERT_TRUE(test::waitUntil(mainWindowShown));
        mainWindow()->activateWindow();
        ASSERT_TRUE(test::waitUntil([] { return QApplication::activeWindow() == mainWindow(); }));
        QTest::keyClick(mainWindow()->focusWidget() ? mainWindow()->focusWidget() : mainWindow(), Qt::Key_Q,
                        Qt::ControlModifier);
        ASSERT_TRUE(test::waitUntil([] { return !mainWindowShown(); }));
        // Past the delayed step of hiding, which is where a close could end the program.
        ASSERT_TRUE(test::waitUntil([] { return !MainWindowService::instance()->dockIconController().visible(); }));
        EXPECT_EQ(terminations, 0);
        EXPECT_TRUE(workersStarted(true));

        // The tray item's right-click menu.
        ASSERT_TRUE(test::waitUntil([&] { return !watcher.registrations().isEmpty(); }));
        TrayHost host;
        EXPECT_TRUE(host.choose(watcher.registrations().constLast(), QStringLiteral("Quit Velora")));
        EXPECT_TRUE(test::waitUntil([&] { return terminations == 1; }));
        scriptEnded = true;
    };
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationDidFinishLaunching)
        .take(1)
        .subscribe([&](const Notification&) {
            script();
            // A run the script did not end ends here with 2, so the test cannot hang.
            if (!terminations)
                QCoreApplication::exit(2);
        })
        .disposed(bag);

    EXPECT_EQ(kit::Application::shared().run(), 0);
    kit::Application::shared().setDelegate(nullptr);
    EXPECT_TRUE(scriptEnded);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(stoppedWhenTold) << "the workers stop as the program is told it ends";
}

} // namespace
} // namespace velora
