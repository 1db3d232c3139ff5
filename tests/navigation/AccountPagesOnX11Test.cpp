#include "CatalogueWindowFixture.h"

#include "Application/VeloraApplication.h"
#include "CatalogueServer.h"
#include "LoginItem/LoginItem.h"
#include "Program/Program.h"
#include "SampleCatalogue.h"
#include "Service/Service.h"
#include "Shell/MainWindowService.h"
#include "Tolvek/DockTile.h"
#include "UI/FlatButton.h"
#include "account/WebProfile.h"
#include "account/WebView.h"
#include "account/WebViewController.h"
#include "foundation/HttpClient.h"
#include "resources/Resources.h"
#include "rx/Schedulers.h"
#include "screens/library/LibraryIntroViewController.h"
#include "screens/library/LibraryViewController.h"
#include "support/FakeScreenMonitor.h"
#include "support/FakeSecretStore.h"
#include "support/FakeSleepMonitor.h"
#include "support/ProgramStart.h"
#include "support/TestSupport.h"
#include "support/WebPageInput.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

// The local catalogue service with its account pages, named as the catalogue in use.
struct AccountSite {
    AccountSite()
    {
        catalogue::generateSampleCatalogue(dir.path(), &password);
        server = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(dir.path()));
        server->listen(0);
        qputenv("VELORA_CATALOGUE_URL", server->baseUrl().toString().toUtf8());
    }
    ~AccountSite() { qunsetenv("VELORA_CATALOGUE_URL"); }
    AccountSite(const AccountSite&) = delete;
    AccountSite& operator=(const AccountSite&) = delete;

    test::TemporaryXdgDirs dirs;
    QTemporaryDir dir;
    // The sample account's.
    QString password;
    std::unique_ptr<catalogue::CatalogueServer> server;
};

// The main window on the X display over the real router, its pages in the real web engine.
struct AccountPagesWindow : AccountSite, test::CatalogueWindow {
    AccountPagesWindow()
    {
        window().activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    // As at the program's end: no profile outlives the container its cookie follows.
    ~AccountPagesWindow() { WebProfile::release(WebProfile::shared()); }
    std::shared_ptr<WebViewController> page() const
    {
        return std::dynamic_pointer_cast<WebViewController>(controller->mainViewController()->modalViewController());
    }
    // Real I/O and virtual time: every look at the page lets a little virtual time pass, so
    // the screens' bindings deliver and no load runs into its one-minute limit.
    bool waitFor(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            scheduler->advanceBy(1ms);
            return condition();
        }, 30s);
    }
    bool pageShows(const QString& text)
    {
        const auto shown = page();
        return shown && test::evaluate(*shown->webView()->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
                            .toString()
                            .contains(text);
    }
    // The page's Cancel, pressed as a person does; true once the page is gone.
    bool cancelThePage()
    {
        if (!waitFor([&] { return pageShows(QStringLiteral("Sign in to Velora")); }))
            return false;
        EXPECT_FALSE(tabs().isEnabled());
        EXPECT_FALSE(field().isEnabled());
        if (!test::clickElement(*page()->webView(), QStringLiteral("cancel")))
            return false;
        const bool closed = waitFor([&] { return page() == nullptr; });
        settle();
        return closed;
    }
};

} // namespace

TEST(AccountPagesOnX11, TheSignInPagesCancelGoesBackToWhereTheUserCameFrom)
{
    AccountPagesWindow window;
    const auto explore = window.top();
    ASSERT_EQ(window.routes.back(), Route::explore());

    // Velora -> Profile while signed out.
    window.controller->showProfile(nullptr);
    window.settle();
    ASSERT_NE(window.page(), nullptr);
    ASSERT_TRUE(window.cancelThePage()) << "no Cancel shows, or the page stays";
    EXPECT_EQ(window.routes.back(), Route::explore());
    EXPECT_EQ(window.top(), explore);
    EXPECT_TRUE(window.tabs().isEnabled());
    EXPECT_TRUE(window.field().isEnabled());

    // Favorites -> Sign In.
    QTest::mouseClick(window.tabs().buttons()[2], Qt::LeftButton);
    window.settle();
    auto* favorites = dynamic_cast<LibraryViewController*>(window.top().get());
    ASSERT_NE(favorites, nullptr);
    window.repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
    window.settle();
    QTest::mouseClick(favorites->introViewController().signInButton(), Qt::LeftButton);
    window.settle();
    ASSERT_EQ(window.routes.back(), Route::auth(AuthRoute::signIn));
    ASSERT_TRUE(window.cancelThePage()) << "no Cancel shows, or the page stays";
    EXPECT_EQ(window.routes.back(), Route::favorites());
    EXPECT_EQ(window.top().get(), favorites);
    EXPECT_TRUE(favorites->introViewController().view()->isVisible());
    EXPECT_TRUE(window.tabs().isEnabled());
    EXPECT_FALSE(window.container.preferences()->token());
}

namespace {

// The program as a new user meets it: its own container over stores that outlive a run (the
// defaults file and the keyring), its scene and main window on the X display, the account site of
// the local catalogue service. A second run over the same stores is the program started again.
struct ProgramRun {
    ProgramRun(const QString& defaultsFile, std::shared_ptr<SecretStore> keyring)
        : defaults(UserDefaults::create(std::make_shared<DefaultsStore>(defaultsFile), std::move(keyring)))
    {
        Service::Environment environment;
        environment.defaults = defaults;
        environment.http = std::make_shared<HttpClient>(rx::Schedulers::main());
        environment.cachesFolder = dir.filePath(QStringLiteral("caches"));
        environment.reachability = std::make_shared<test::FakeReachability>(true);
        environment.sleepMonitor = std::make_shared<test::FakeSleepMonitor>();
        environment.screenMonitor = std::make_shared<test::FakeScreenMonitor>();
        container = std::make_shared<Service>(std::move(environment));
        service = test::startProgram(container, scene, application, dockTile);
        settle();
    }
    ~ProgramRun()
    {
        // As at the program's end; the next run makes its own profile over its own container.
        WebProfile::release(WebProfile::shared());
        service.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ServiceInjectable::registerContainer(nullptr);
    }
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    MainWindowController& controller() const { return *service->windowController(); }
    void settle()
    {
        scheduler->advanceBy(1s);
        QCoreApplication::sendPostedEvents();
        scheduler->advanceBy(1ms);
    }
    // Real I/O and virtual time, as on the account pages above.
    bool waitFor(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            scheduler->advanceBy(1ms);
            return condition();
        }, 30s);
    }
    std::shared_ptr<WebViewController> page() const
    {
        return std::dynamic_pointer_cast<WebViewController>(controller().mainViewController()->modalViewController());
    }
    bool pageShows(const QString& text)
    {
        const auto shown = page();
        return shown && test::evaluate(*shown->webView()->page(), QStringLiteral("document.body ? document.body.innerText : ''"))
                            .toString()
                            .contains(text);
    }
    QVariant onPage(const QString& script) { return test::evaluate(*page()->webView()->page(), script); }
    // Waits for `text` on the page, then presses the element `id` as a person does.
    bool press(const QString& text, const QString& id)
    {
        return waitFor([&] { return pageShows(text); }) && test::clickElement(*page()->webView(), id);
    }
    void signIn(const QString& name, const QString& password)
    {
        onPage(QStringLiteral("document.querySelector('input[name=name]').value = '%1';"
                              "document.querySelector('input[name=password]').value = '%2';"
                              "document.querySelector('form').submit(); true")
                   .arg(name, password));
    }
    // Whether the Favorites tab offers Sign In.
    bool favoritesOfferSignIn()
    {
        QTest::mouseClick(controller().segmentedControl()->buttons()[2], Qt::LeftButton);
        settle();
        auto* favorites = dynamic_cast<LibraryViewController*>(
            controller().mainViewController()->navigationController()->topViewController().get());
        EXPECT_NE(favorites, nullptr);
        return favorites && favorites->introViewController().signInButton()->isVisible();
    }
    // The account page that Velora -> Profile opens, left again with its Close.
    QString profilePage()
    {
        controller().showProfile(nullptr);
        settle();
        QString shown;
        waitFor([&] {
            shown = page() ? onPage(QStringLiteral("document.body ? document.body.innerText : ''")).toString() : QString();
            return shown.contains(QStringLiteral("Your Velora account")) || shown.contains(QStringLiteral("Sign in to Velora"));
        });
        controller().cancel(nullptr);
        settle();
        return shown;
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    QTemporaryDir dir;
    std::shared_ptr<UserDefaults> defaults;
    std::shared_ptr<Service> container;
    QObject scene;
    VeloraApplication application;
    DockTile dockTile{[](int, bool) {}};
    std::shared_ptr<MainWindowService> service;
};

// The analytics actions sent so far, from the program's own trace of them.
QStringList analyticsActions(const test::TemporaryXdgDirs& dirs)
{
    QFile log(dirs.root() + QStringLiteral("/state/Velora/analytics.jsonl"));
    QStringList actions;
    if (!log.open(QIODevice::ReadOnly))
        return actions;
    for (const QByteArray& line : log.readAll().split('\n'))
        if (!line.isEmpty())
            actions << QJsonDocument::fromJson(line).object().value("body").toObject().value("ea").toString();
    return actions;
}

// A fresh home with the account site, where the program starts for the first time.
struct FirstLaunch : AccountSite {
    FirstLaunch() { resources::load(); }
    std::unique_ptr<ProgramRun> start() { return std::make_unique<ProgramRun>(home.filePath("defaults.json"), keyring); }

    QTemporaryDir home;
    std::shared_ptr<test::FakeSecretStore> keyring = std::make_shared<test::FakeSecretStore>();
};

} // namespace

TEST(AccountPagesOnX11, ASignInFromTheFirstLaunchTutorialSignsTheProgramInAndStaysAfterARestart)
{
    FirstLaunch home;
    {
        auto run = home.start();
        ASSERT_TRUE(run->press("create a free account", "signupLink"));
        ASSERT_TRUE(run->press("Create your account", "signin")) << "the sign-up page leads to sign-in";
        ASSERT_TRUE(run->waitFor([&] { return run->pageShows("Sign in to Velora"); }));
        run->signIn("sample", home.password);
        ASSERT_TRUE(run->waitFor([&] { return run->pageShows("You are signed in"); }));
        EXPECT_TRUE(run->waitFor([&] { return home.keyring->stored("token").has_value(); }))
            << "the page says signed in, the program is not";
        EXPECT_TRUE(run->container->preferences()->token().has_value());
        EXPECT_TRUE(run->waitFor([&] { return analyticsActions(home.dirs).contains("Account Login"); }));

        // Closing the page returns to the tutorial, whose Start ends the first launch.
        ASSERT_TRUE(run->press("You are signed in", "close"));
        ASSERT_TRUE(run->press("Welcome to Velora", "start"));
        ASSERT_TRUE(run->waitFor([&] { return run->page() == nullptr; }));
        EXPECT_FALSE(run->defaults->isFirstLaunch());
        EXPECT_FALSE(run->favoritesOfferSignIn());
        EXPECT_TRUE(run->profilePage().contains("sample")) << "Profile opens the account, not sign-in";
    }
    auto again = home.start();
    EXPECT_TRUE(again->container->preferences()->token().has_value());
    EXPECT_EQ(again->page(), nullptr) << "no tutorial after the first launch";
    EXPECT_FALSE(again->favoritesOfferSignIn());
    EXPECT_TRUE(again->profilePage().contains("Your Velora account"));
}

TEST(AccountPagesOnX11, CancelOnAnAccountPageFromTheTutorialReturnsToItsChoicesAndOnlyItsStartEndsTheFirstLaunch)
{
    FirstLaunch home;
    auto run = home.start();
    ASSERT_TRUE(run->waitFor([&] { return run->pageShows("Start Velora when I log in"); }));
    EXPECT_TRUE(run->onPage("document.getElementById('startupBox').checked").toBool());
    ASSERT_TRUE(run->press("create a free account", "signupLink"));
    ASSERT_TRUE(run->press("Create your account", "cancel"));
    ASSERT_TRUE(run->waitFor([&] { return run->pageShows("Welcome to Velora"); })) << "Cancel left the tutorial";
    EXPECT_TRUE(run->onPage("document.getElementById('startupBox').checked").toBool()) << "the tick is lost";
    EXPECT_TRUE(run->defaults->isFirstLaunch());
    EXPECT_FALSE(analyticsActions(home.dirs).contains("First Launch"));
    EXPECT_FALSE(LoginItem().enable());

    ASSERT_TRUE(run->press("Welcome to Velora", "start"));
    ASSERT_TRUE(run->waitFor([&] { return run->page() == nullptr; }));
    EXPECT_FALSE(run->defaults->isFirstLaunch());
    EXPECT_TRUE(LoginItem().enable()) << "no autostart entry";
    EXPECT_TRUE(run->waitFor([&] { return analyticsActions(home.dirs).contains("First Launch"); }));
}

// Velora -> Profile while signed out, with no keyring: the notice comes with the sign-in, over the
// account page it led to, not after that page is closed.
TEST(AccountPagesOnX11, ASignInFromProfileIsToldAtOnceOverTheAccountPage)
{
    FirstLaunch home;
    home.keyring->setKeepsBeyondSession(false);
    DefaultsStore(home.home.filePath("defaults.json")).setObject(QStringLiteral("isFirstLaunch"), false);
    auto run = home.start();
    ASSERT_EQ(run->page(), nullptr);
    run->controller().showProfile(nullptr);
    run->settle();
    ASSERT_TRUE(run->waitFor([&] { return run->pageShows("Sign in to Velora"); }));
    run->signIn("sample", home.password);
    ASSERT_TRUE(run->waitFor([&] { return run->pageShows("Your Velora account"); }));
    run->settle();

    kit::Window& window = *run->controller().window();
    auto* notice = window.findChild<QWidget*>("signInNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    EXPECT_NE(run->page(), nullptr) << "the account page is still shown";
    // Topmost where it lies: a press there reaches the notice, not the page.
    for (const QPoint corner : {notice->rect().center(), notice->rect().topLeft() + QPoint(4, 4),
                                notice->rect().bottomRight() - QPoint(4, 4)}) {
        QWidget* top = window.childAt(notice->mapTo(&window, corner));
        EXPECT_TRUE(top == notice || notice->isAncestorOf(top))
            << "covered by " << (top ? top->objectName().toStdString() + " " + top->metaObject()->className() : "nothing");
    }
    // Nor drawn over: a widget that stacks on top is composed over every other widget of the
    // window, whatever their order (the web engine makes a transparent page so).
    const QRect noticeArea(notice->mapTo(&window, QPoint()), notice->size());
    for (const QWidget* each : window.findChildren<QWidget*>()) {
        if (!each->isVisible() || !each->testAttribute(Qt::WA_AlwaysStackOnTop))
            continue;
        EXPECT_FALSE(QRect(each->mapTo(&window, QPoint()), each->size()).intersects(noticeArea))
            << each->metaObject()->className() << " is drawn over the notice";
    }
}
