#include "ProgramScene.h"

#include "Menu/MenuAppService.h"
#include "Program/Program.h"

#include "Application/VeloraApplication.h"
#include "Preferences/Preferences.h"
#include "Service/Service.h"
#include "Shell/AppDelegate.h"
#include "Shell/MainWindowService.h"
#include "Worker/WorkerProtocol.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "Tolvek/DockTile.h"
#include "kit/DBusMenu.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "kit/X11Connection.h"
#include "navigation/MainWindowController.h"
#include "resources/Resources.h"
#include "rx/DisposeBag.h"
#include "rx/Rx.h"
#include "rx/TestScheduler.h"
#include "support/ChildProcess.h"
#include "support/FakeStatusNotifierWatcher.h"
#include "support/Openbox.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QApplication>
#include <QAbstractButton>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QPointer>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {
namespace {

using namespace std::chrono_literals;

using test::mainWindow;
using test::visibleWindowNamed;

bool mainWindowShown()
{
    return mainWindow() && mainWindow()->isVisible();
}

// Ctrl+Q in the main window, the main menu's Quit.
bool pressQuit()
{
    mainWindow()->activateWindow();
    if (!test::waitUntil([] { return QApplication::activeWindow() == mainWindow(); }))
        return false;
    QTest::keyClick(mainWindow()->focusWidget() ? mainWindow()->focusWidget() : mainWindow(), Qt::Key_Q,
                    Qt::ControlModifier);
    return true;
}

// The workers that keep the flag: all but the player, which ends the list.
bool workersStarted(bool started)
{
    const auto workers = Service::shared().workers();
    return workers.size() > 1 && std::all_of(workers.begin(), workers.end() - 1, [started](const auto& worker) {
        return worker->isStarted() == started;
    });
}

// Runs the program with `delegate`, `script` running once it has finished launching. A run the
// script did not end (`ended` false) ends with 2, so the test cannot hang. The program's exit code.
int runScripted(AppDelegate& delegate, const std::function<void()>& script, const std::function<bool()>& ended)
{
    rx::DisposeBag launch;
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationDidFinishLaunching)
        .take(1)
        .subscribe([&](const Notification&) {
            script();
            if (!ended())
                QCoreApplication::exit(2);
        })
        .disposed(launch);
    kit::Application::shared().setDelegate(&delegate);
    const int code = kit::Application::shared().run();
    kit::Application::shared().setDelegate(nullptr);
    return code;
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
    // On X11 keys reach the window that a window manager made active.
    ASSERT_TRUE(test::Openbox::isInstalled());
    // A manager of an earlier test on this display leaves its check window's id on the root.
    test::X11Probe root;
    root.setProperty32("_NET_SUPPORTING_WM_CHECK", 0, false);
    const test::Openbox manager({}, [&root] { return root.property("_NET_SUPPORTING_WM_CHECK") != 0; });
    ASSERT_TRUE(manager.isRunning());
    test::scene();
    Service::shared().preferences()->setCloseMenuApp(std::nullopt);
    AppDelegate delegate;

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
        // The bus's answer that a host shows the item.
        ASSERT_TRUE(test::waitUntil([] { return VeloraApplication::instance().trayShown.value(); }));

        // The first close asks; the user keeps the program running.
        mainWindow()->performClose();
        kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
        ASSERT_NE(dialog, nullptr);
        // Answered as a person does, once the question has the keyboard: a modal window
        // dismissed before the window manager focuses it leaves no window active in Qt.
        ASSERT_TRUE(test::waitUntil([dialog] { return QApplication::activeWindow() == dialog; }));
        QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
        ASSERT_EQ(Service::shared().preferences()->closeMenuApp(), std::optional<bool>(false));
        ASSERT_TRUE(test::waitUntil([] { return !mainWindowShown(); }));

        // Back again, then Ctrl+Q: the window closes and the program goes on in the tray.
        VeloraApplication::instance().launch(nullptr);
        ASSERT_TRUE(test::waitUntil(mainWindowShown));
        ASSERT_TRUE(pressQuit());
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
    EXPECT_EQ(runScripted(delegate, script, [&] { return terminations > 0; }), 0);
    EXPECT_TRUE(scriptEnded);
    EXPECT_EQ(terminations, 1);
    EXPECT_TRUE(stoppedWhenTold) << "the workers stop as the program is told it ends";
}

enum class Outcome { Asked, Told, Hidden, Ended };

const char* nameOf(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Asked:
        return "asked";
    case Outcome::Told:
        return "told, then ended";
    case Outcome::Hidden:
        return "hidden";
    case Outcome::Ended:
        return "ended";
    }
    return "?";
}

// The program's own services for the tray and the main window, without the workers, so that
// one process can run the program again after each end.
AppDelegate::ServiceList trayAndWindowServices()
{
    AppDelegate::ServiceList services = AppDelegate::makeServices(Service::shared());
    std::erase_if(services, [](const auto& service) {
        return !dynamic_cast<MenuAppService*>(service.get()) && service != MainWindowService::instance();
    });
    return services;
}

// One run of the program: once the main window is up and the application knows whether a tray
// host shows the item, `act` closes or quits, and the run tells what came of it. A question is
// answered with Keep running, so the next run starts with the window shown again; a dialog that
// says the close ends the program is answered with its default, Quit.
class ProgramRun {
public:
    explicit ProgramRun(AppDelegate& delegate) : delegate_(delegate)
    {
        NotificationCenter::defaultCenter()
            .notifications(kit::notification::applicationWillTerminate)
            .subscribe([this](const Notification&) {
                if (live_)
                    ++terminations_;
            })
            .disposed(bag_);
    }

    std::optional<Outcome> run(bool trayShown, const std::function<void()>& before, const std::function<bool()>& act)
    {
        std::optional<Outcome> outcome;
        terminations_ = 0;
        live_ = true;
        const int code = runScripted(
            delegate_,
            [&] {
                outcome = script(trayShown, before, act);
                live_ = false;
            },
            [&] { return ends(outcome); });
        EXPECT_EQ(code, ends(outcome) ? 0 : 2);
        // Quit from the dialog ends a real program with the dialog up, and its process takes the
        // dialog along; this process runs the program again, so the dialog goes here.
        if (outcome == Outcome::Told) {
            Service::shared().router()->moveBack().onNext({});
            EXPECT_TRUE(test::waitUntil([] { return !visibleWindowNamed(QStringLiteral("keepDialog")); }));
        }
        return outcome;
    }

private:
    std::optional<Outcome> script(bool trayShown, const std::function<void()>& before, const std::function<bool()>& act)
    {
        if (!test::waitUntil(mainWindowShown))
            return std::nullopt;
        if (before)
            before();
        if (!test::waitUntil([&] { return VeloraApplication::instance().trayShown.value() == trayShown; }))
            return std::nullopt;
        if (!act())
            return std::nullopt;
        if (kit::Window* dialog = visibleWindowNamed(QStringLiteral("keepDialog"))) {
            EXPECT_TRUE(mainWindowShown());
            EXPECT_EQ(terminations_, 0) << "ended before the dialog was answered";
            const bool tells = dialog->findChild<QAbstractButton*>(QStringLiteral("quitButton")) != nullptr;
            QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
            if (tells) {
                EXPECT_EQ(terminations_, 1);
                return Outcome::Told;
            }
            EXPECT_TRUE(test::waitUntil([] { return !mainWindowShown(); }));
            return Outcome::Asked;
        }
        // Past the delayed step of hiding, where a close that ends the program ends it.
        if (!test::waitUntil([this] {
                return terminations_ > 0 || (!mainWindowShown() && !MainWindowService::instance()->dockIconController().visible());
            }))
            return std::nullopt;
        EXPECT_LE(terminations_, 1);
        return terminations_ ? Outcome::Ended : Outcome::Hidden;
    }

    static bool ends(std::optional<Outcome> outcome) { return outcome == Outcome::Ended || outcome == Outcome::Told; }

    AppDelegate& delegate_;
    bool live_ = false;
    int terminations_ = 0;
    rx::DisposeBag bag_;
};

// The main menu's Quit, as its item sends it.
bool chooseQuit()
{
    VeloraApplication::instance().userTerminate(nullptr);
    return true;
}

bool closeMainWindow()
{
    mainWindow()->performClose();
    return true;
}

// Where no tray host shows the item, closing and quitting end the program whatever was answered
// before, a close first saying so unless the answer was to quit; where one does, the stored
// answer decides.
TEST(TrayQuit, WithoutATrayHostClosingSaysItEndsTheProgramAndQuittingEndsItAndWithOneTheStoredAnswerDecides)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    test::scene();
    AppDelegate delegate(trayAndWindowServices);
    ProgramRun program(delegate);
    std::optional<test::FakeStatusNotifierWatcher> watcher;
    struct Case {
        bool host;
        std::optional<bool> closeMenuApp;
        bool quit;
        Outcome outcome;
    };
    const Case cases[] = {
        {true, std::nullopt, false, Outcome::Asked}, {true, std::nullopt, true, Outcome::Asked},
        {true, false, false, Outcome::Hidden},       {true, false, true, Outcome::Hidden},
        {true, true, false, Outcome::Ended},         {true, true, true, Outcome::Ended},
        {false, std::nullopt, false, Outcome::Told}, {false, std::nullopt, true, Outcome::Ended},
        {false, false, false, Outcome::Told},        {false, false, true, Outcome::Ended},
        {false, true, false, Outcome::Ended},         {false, true, true, Outcome::Ended},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.host ? "tray host" : "no tray host") << ", closeMenuApp "
                                        << (c.closeMenuApp ? (*c.closeMenuApp ? "true" : "false") : "unset") << ", "
                                        << (c.quit ? "quit" : "close"));
        if (c.host && !watcher)
            watcher.emplace();
        if (!c.host)
            watcher.reset();
        test::preferences()->setCloseMenuApp(c.closeMenuApp);
        const std::optional<Outcome> outcome = program.run(c.host, {}, c.quit ? chooseQuit : closeMainWindow);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(nameOf(*outcome), nameOf(c.outcome));
        if (c.outcome != Outcome::Asked) {
            EXPECT_EQ(test::preferences()->closeMenuApp(), c.closeMenuApp) << "the stored answer is kept";
        }
    }
    test::preferences()->setCloseMenuApp(std::nullopt);
}

// A panel that starts after the program: from then on the item shows and the stored answer
// applies again, so Keep running hides the window instead of ending the program.
TEST(TrayQuit, AHostThatComesLaterMakesTheStoredAnswerApplyAgain)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    test::scene();
    test::preferences()->setCloseMenuApp(false);
    const test::ConsoleCapture console;
    AppDelegate delegate(trayAndWindowServices);
    ProgramRun program(delegate);
    std::optional<test::FakeStatusNotifierWatcher> watcher;
    const std::optional<Outcome> outcome = program.run(
        true,
        [&] {
            EXPECT_FALSE(VeloraApplication::instance().trayShown.value());
            watcher.emplace();
        },
        chooseQuit);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(nameOf(*outcome), nameOf(Outcome::Hidden));
    ASSERT_TRUE(watcher);
    EXPECT_FALSE(watcher->registrations().isEmpty());
    EXPECT_TRUE(console.contains(QStringLiteral("no tray host on this desktop")));
    EXPECT_TRUE(console.contains(QStringLiteral("a tray host came")));
    test::preferences()->setCloseMenuApp(std::nullopt);
}

// The desktop's tray host, started and stopped: a watcher with a host on the session bus, or an
// XEmbed tray on the X display.
class Panel {
public:
    enum class Kind { StatusNotifier, XEmbed };
    explicit Panel(Kind kind) : kind_(kind) {}
    ~Panel() { stop(); }

    bool start()
    {
        if (kind_ == Kind::StatusNotifier) {
            watcher_.emplace();
            return watcher_->ownsName();
        }
        tray_ = std::make_unique<test::ChildProcess>();
        tray_->start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                               QStringLiteral("right"), QStringLiteral("--height"), QStringLiteral("32")});
        return tray_->waitForStarted() && test::waitUntil([] { return test::X11Probe().systemTrayOwner() != 0; });
    }
    void stop()
    {
        watcher_.reset();
        if (tray_) {
            tray_->terminate();
            tray_->waitForFinished(5000);
            tray_.reset();
        }
    }

private:
    Kind kind_;
    std::optional<test::FakeStatusNotifierWatcher> watcher_;
    std::unique_ptr<test::ChildProcess> tray_;
};

// Keep running answered and the window closed, then the panel quits: once no host has shown the
// item for 5 s the window comes back; a panel back within them (a restart) brings the item back
// and the window stays hidden. A panel that quits right after the close, within the window's
// delayed step of hiding, is the same: the close was made to keep running. The program's tray
// service and its main window, the grace on virtual time.
TEST(TrayQuit, AHiddenWindowComesBackFiveSecondsAfterThePanelQuitsUnlessThePanelReturns)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_NE(kit::x11::connection(), nullptr) << "an X display for the XEmbed tray";
    ASSERT_EQ(test::X11Probe().systemTrayOwner(), 0u) << "another tray runs on this display";
    test::scene();
    test::preferences()->setCloseMenuApp(false);
    auto trayNow = [] { return VeloraApplication::instance().trayShown.value(); };
    int ends = 0;
    rx::DisposeBag bag;
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationWillTerminate)
        .subscribe([&](const Notification&) { ++ends; })
        .disposed(bag);
    struct Case {
        Panel::Kind kind;
        bool returns;
        // When the panel quits, after the close.
        rx::Duration leaves = 1s;
    };
    for (const Case c : {Case{Panel::Kind::StatusNotifier, false}, Case{Panel::Kind::StatusNotifier, true},
                         Case{Panel::Kind::XEmbed, false}, Case{Panel::Kind::XEmbed, true},
                         Case{Panel::Kind::StatusNotifier, false, 100ms}, Case{Panel::Kind::XEmbed, false, 100ms}}) {
        SCOPED_TRACE(testing::Message() << (c.kind == Panel::Kind::StatusNotifier ? "StatusNotifier" : "XEmbed")
                                        << (c.returns ? ", returns within the grace" : ", does not return")
                                        << ", leaves " << std::chrono::duration_cast<std::chrono::milliseconds>(c.leaves).count()
                                        << " ms after the close");
        ends = 0;
        auto scheduler = rx::TestScheduler::create();
        std::shared_ptr<ApplicationService> menu;
        for (auto& service : AppDelegate::makeServices(Service::shared()))
            if (dynamic_cast<MenuAppService*>(service.get()))
                menu = service;
        ASSERT_TRUE(menu);
        int terminations = 0;
        MainWindowService::Environment environment;
        environment.preferences = test::preferences();
        environment.router = [] { return Service::shared().router(); };
        environment.application = &VeloraApplication::instance();
        environment.dockTile = &DockTile::application();
        environment.mainScheduler = scheduler;
        environment.bundleIdentifier = QStringLiteral("com.oxlune.Velora");
        environment.terminate = [&] { ++terminations; };
        auto windows = MainWindowService::create(environment);
        auto shown = [&] { return windows->windowController() && windows->windowController()->window()->isVisible(); };

        Panel panel(c.kind);
        ASSERT_TRUE(panel.start());
        menu->applicationDidFinishLaunching();
        windows->applicationDidFinishLaunching();
        ASSERT_TRUE(test::waitUntil(trayNow));
        ASSERT_TRUE(shown());
        windows->windowController()->window()->performClose();
        ASSERT_FALSE(shown()) << "kept running in the tray";
        scheduler->advanceBy(c.leaves);

        panel.stop();
        ASSERT_TRUE(test::waitUntil([&] { return !trayNow(); }));
        scheduler->advanceBy(4900ms);
        EXPECT_EQ(ends, 0) << "the close to keep running ended the program";
        EXPECT_FALSE(shown());
        if (c.returns) {
            ASSERT_TRUE(panel.start());
            ASSERT_TRUE(test::waitUntil(trayNow)) << "the item is back";
            scheduler->advanceBy(1min);
            EXPECT_FALSE(shown());
        } else {
            scheduler->advanceBy(100ms);
            EXPECT_TRUE(shown());
            EXPECT_TRUE(windows->dockIconController().visible());
        }
        EXPECT_EQ(terminations, 0);
        EXPECT_EQ(ends, 0);
        if (windows->windowController())
            windows->windowController()->window()->orderOut();
        menu.reset();
        panel.stop();
    }
    test::preferences()->setCloseMenuApp(std::nullopt);
}

// The panel quits while the keep-running question is up, as in a panel restart, and the user then
// answers Keep running: the program goes on, its window shown while no host shows the item, and
// the answer holds once one does again.
TEST(TrayQuit, KeepRunningAnsweredAfterThePanelQuitNeverEndsTheProgram)
{
    ASSERT_TRUE(QDBusConnection::sessionBus().isConnected());
    ASSERT_NE(kit::x11::connection(), nullptr) << "an X display for the XEmbed tray";
    ASSERT_EQ(test::X11Probe().systemTrayOwner(), 0u) << "another tray runs on this display";
    test::scene();
    AppDelegate delegate(trayAndWindowServices);
    auto trayNow = [] { return VeloraApplication::instance().trayShown.value(); };
    int terminations = 0;
    rx::DisposeBag bag;
    NotificationCenter::defaultCenter()
        .notifications(kit::notification::applicationWillTerminate)
        .subscribe([&](const Notification&) { ++terminations; })
        .disposed(bag);
    for (const Panel::Kind kind : {Panel::Kind::StatusNotifier, Panel::Kind::XEmbed}) {
        SCOPED_TRACE(kind == Panel::Kind::StatusNotifier ? "StatusNotifier" : "XEmbed");
        test::preferences()->setCloseMenuApp(std::nullopt);
        terminations = 0;
        Panel panel(kind);
        ASSERT_TRUE(panel.start());
        bool scriptEnded = false;
        auto script = [&] {
            ASSERT_TRUE(test::waitUntil(mainWindowShown));
            ASSERT_TRUE(test::waitUntil(trayNow));
            mainWindow()->performClose();
            const QPointer<kit::Window> dialog = visibleWindowNamed(QStringLiteral("keepDialog"));
            ASSERT_TRUE(dialog);
            panel.stop();
            ASSERT_TRUE(test::waitUntil([&] { return !trayNow(); }));
            auto* keep = dialog->findChild<QAbstractButton*>(QStringLiteral("acceptButton"));
            ASSERT_NE(keep, nullptr);
            QTest::mouseClick(keep, Qt::LeftButton);
            EXPECT_EQ(terminations, 0) << "Keep running ended the program";
            EXPECT_TRUE(mainWindowShown());
            EXPECT_TRUE(test::waitUntil([&] { return !dialog || !dialog->isVisible(); }));
            EXPECT_EQ(test::preferences()->closeMenuApp(), std::optional<bool>(false));

            // The panel back: the answer holds, and a close hides the window without asking.
            ASSERT_TRUE(panel.start());
            ASSERT_TRUE(test::waitUntil(trayNow));
            mainWindow()->performClose();
            EXPECT_EQ(visibleWindowNamed(QStringLiteral("keepDialog")), nullptr);
            EXPECT_TRUE(test::waitUntil(
                [] { return !mainWindowShown() && !MainWindowService::instance()->dockIconController().visible(); }));
            EXPECT_EQ(terminations, 0);
            scriptEnded = true;
        };
        runScripted(delegate, script, [&] { return terminations > 0; });
        EXPECT_TRUE(scriptEnded);
        panel.stop();
    }
    test::preferences()->setCloseMenuApp(std::nullopt);
}

} // namespace
} // namespace velora
