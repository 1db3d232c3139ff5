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

#include <QAccessible>
#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using test::waitUntil;

namespace {

// The local catalogue service with its account pages, named as the catalogue in use.
struct AccountSite {
    AccountSite()
    {
        token = catalogue::generateSampleCatalogue(dir.path(), &password);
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
    QString token;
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
    // The Favorites tab as a signed-out user finds it, pressed as a person does.
    LibraryViewController* showFavorites()
    {
        QTest::mouseClick(tabs().buttons()[2], Qt::LeftButton);
        settle();
        auto* favorites = dynamic_cast<LibraryViewController*>(top().get());
        repository().favoriteEvents.onNext(rx::Event<std::vector<Collection>>::next({}));
        settle();
        return favorites;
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
    auto* favorites = window.showFavorites();
    ASSERT_NE(favorites, nullptr);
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
        ASSERT_TRUE(run->press("Create Account", "signupLink"));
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
    ASSERT_TRUE(run->press("Create Account", "signupLink"));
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

namespace {

// Keys typed on the window as the display sends them: to whatever holds its keyboard.
void typeOnWindow(QWidget& window, const QString& text)
{
    for (const QChar each : text)
        QTest::keyClick(window.windowHandle(), each.toLatin1());
}

// Whether the page shows the cursor in its name field: the page has the keyboard, the field the
// page's focus.
bool cursorInName(AccountPagesWindow& window)
{
    return window.page() && window.page()->webView()->isVisible() &&
           test::evaluate(*window.page()->webView()->page(),
                          QStringLiteral("document.hasFocus() && document.activeElement.name === 'name'"))
               .toBool();
}

// What holds the keyboard, for a message.
std::string keyboardHolder()
{
    QWidget* keyboard = QApplication::focusWidget();
    return keyboard ? std::string(keyboard->metaObject()->className()) + " " + keyboard->objectName().toStdString() : "nothing";
}

} // namespace

QString nameTyped(AccountPagesWindow& window)
{
    return test::evaluate(*window.page()->webView()->page(), QStringLiteral("document.querySelector('input[name=name]').value"))
        .toString();
}

// Favorites' Sign In and Create Account, pressed as a person does, each open their page with the
// cursor in its first field: what the user types at once, before the page even shows, lands there
// in order, nothing lost or doubled. Leaving the page gives the keyboard back to where it was.
TEST(AccountPagesOnX11, AnAccountPageFromFavoritesTakesWhatIsTypedAtOnceAndGivesTheKeyboardBack)
{
    const struct {
        const char* button;
        const char* heading;
    } cases[] = {{"signInButton", "Sign in to Velora"}, {"createAccountButton", "Create your account"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.button);
        AccountPagesWindow window;
        auto* favorites = window.showFavorites();
        ASSERT_NE(favorites, nullptr);
        auto* button = favorites->introViewController().view()->findChild<QWidget*>(QLatin1String(each.button));
        ASSERT_NE(button, nullptr);
        button->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(window.waitFor([&] { return button->hasFocus(); }));
        QTest::mouseClick(button, Qt::LeftButton);
        window.settle();
        // The page cannot have loaded: its service answers on this thread, which has not turned.
        ASSERT_NE(window.page(), nullptr);
        ASSERT_FALSE(window.page()->webView()->isVisible());
        typeOnWindow(window.window(), QStringLiteral("ann"));
        ASSERT_TRUE(window.waitFor([&] { return cursorInName(window); })) << "no cursor shows in the first field";
        typeOnWindow(window.window(), QStringLiteral("ie"));
        QString typed;
        window.waitFor([&] { return (typed = nameTyped(window)) == QLatin1String("annie"); });
        EXPECT_EQ(typed.toStdString(), "annie") << "what was typed went elsewhere";
        EXPECT_TRUE(window.pageShows(QLatin1String(each.heading)));

        ASSERT_TRUE(test::clickElement(*window.page()->webView(), QStringLiteral("cancel")));
        ASSERT_TRUE(window.waitFor([&] { return window.page() == nullptr; }));
        window.settle();
        EXPECT_FALSE(window.field().hasFocus()) << "the keyboard went to Search";
        EXPECT_TRUE(button->hasFocus()) << "the keyboard is at " << keyboardHolder();
    }

    // The sign-in page a refused token opens, on Explore, as at start.
    {
        AccountPagesWindow refused;
        refused.authorized.onNext(false);
        refused.settle();
        ASSERT_NE(refused.page(), nullptr);
        typeOnWindow(refused.window(), QStringLiteral("ann"));
        EXPECT_TRUE(refused.waitFor([&] { return nameTyped(refused) == QLatin1String("ann"); }))
            << "what was typed went elsewhere";
        EXPECT_TRUE(refused.pageShows(QStringLiteral("Sign in to Velora")));
    }

    // A sign-in typed there whole, at once, closes the page: the keyboard stays with the tab the
    // user was on.
    AccountPagesWindow window;
    auto* favorites = window.showFavorites();
    ASSERT_NE(favorites, nullptr);
    QTest::mouseClick(favorites->introViewController().signInButton(), Qt::LeftButton);
    window.settle();
    typeOnWindow(window.window(), QStringLiteral("sample"));
    QTest::keyClick(window.window().windowHandle(), Qt::Key_Tab);
    typeOnWindow(window.window(), window.password);
    QTest::keyClick(window.window().windowHandle(), Qt::Key_Return);
    ASSERT_TRUE(window.waitFor([&] { return window.page() == nullptr; })) << "the sign-in typed did not go through";
    window.settle();
    EXPECT_TRUE(window.container.preferences()->token().has_value());
    QWidget* pages = window.controller->mainViewController()->navigationController()->view();
    QWidget* keyboard = QApplication::focusWidget();
    // The notice that the sign-in lasts until the program quits is an alert and takes the keyboard.
    const bool onNotice = keyboard && keyboard->objectName() == QLatin1String("dismissSignInNotice");
    QAccessibleInterface* read = keyboard ? QAccessible::queryAccessibleInterface(keyboard) : nullptr;
    const bool onTab = read && read->role() == QAccessible::PageTab && read->state().selected;
    EXPECT_TRUE(keyboard && (onNotice || onTab || keyboard == pages || pages->isAncestorOf(keyboard)))
        << "the keyboard is at " << keyboardHolder();
}

// The token is refused while the user types a search: the sign-in page takes the keyboard, and
// Escape or the page's Cancel closes it and gives the keyboard back to Search, where the next keys
// go on with the search.
TEST(AccountPagesOnX11, AnAccountPageClosedOverASearchGivesTheKeyboardBackToSearch)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        AccountPagesWindow window;
        QTest::mouseClick(&window.editor(), Qt::LeftButton);
        ASSERT_TRUE(window.waitFor([&] { return window.editor().hasFocus(); }));
        typeOnWindow(window.window(), QStringLiteral("sun"));
        window.settle();
        ASSERT_EQ(window.editor().text(), QStringLiteral("sun"));

        window.authorized.onNext(false);
        window.settle();
        ASSERT_TRUE(window.waitFor([&] { return cursorInName(window); })) << "no cursor shows in the first field";
        if (escape)
            QTest::keyClick(window.window().windowHandle(), Qt::Key_Escape);
        else
            ASSERT_TRUE(test::clickElement(*window.page()->webView(), QStringLiteral("cancel")));
        ASSERT_TRUE(window.waitFor([&] { return window.page() == nullptr; })) << "the page stays open";
        window.settle();
        typeOnWindow(window.window(), QStringLiteral("set"));
        window.settle();
        EXPECT_EQ(window.editor().text().toStdString(), "sunset") << "the keyboard is at " << keyboardHolder();
        ASSERT_FALSE(window.searches().empty());
        EXPECT_EQ(window.searches().back().query.toStdString(), "sunset") << "the search did not go on";
    }
}

// The service stops as "Change password" is sent: what shows in place of the page is read whole,
// every line inside the window, at the sizes the window takes on 1366x768 and 1024x768 screens;
// the indicator of the sending stays off the page's button.
TEST(AccountPagesOnX11, TheUnansweredPasswordChangeIsReadWholeAtBothScreenSizes)
{
    AccountPagesWindow window;
    window.window().resize(1200, 740);
    window.container.preferences()->setToken(window.token);
    window.controller->showProfile(nullptr);
    window.settle();
    ASSERT_TRUE(window.waitFor([&] { return window.pageShows(QStringLiteral("Your Velora account")); }));
    ASSERT_TRUE(test::clickElement(*window.page()->webView(), QStringLiteral("reset")));
    ASSERT_TRUE(window.waitFor([&] { return window.pageShows(QStringLiteral("Change your password")); }));
    QWebEnginePage& page = *window.page()->webView()->page();
    const QVariantList button = test::evaluate(page, QStringLiteral("var r = document.getElementById('send').getBoundingClientRect();"
                                                                    "[r.left, r.top, r.width, r.height]"))
                                    .toList();
    ASSERT_EQ(button.size(), 4);
    window.server.reset();
    test::evaluate(page, QStringLiteral("document.querySelector('input[name=current]').value = '%1';"
                                        "document.querySelector('input[name=password]').value = 'new one';"
                                        "document.querySelector('input[name=again]').value = 'new one';"
                                        "document.querySelector('form').submit(); true")
                             .arg(window.password));
    auto* indicator = window.page()->view()->findChild<QWidget*>(QStringLiteral("progressView"));
    ASSERT_NE(indicator, nullptr);
    QWidget* surface = window.page()->webView();
    const QRect buttonArea(surface->mapTo(&window.window(), QPoint(button[0].toInt(), button[1].toInt())),
                           QSize(button[2].toInt(), button[3].toInt()));
    EXPECT_FALSE(QRect(indicator->mapTo(&window.window(), QPoint()), indicator->size()).intersects(buttonArea))
            << "the indicator covers Change password";

    auto* notice = window.page()->view()->findChild<QLabel*>(QStringLiteral("refusalText"));
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(window.waitFor([&] { return notice->isVisible() && notice->text().contains("may not have changed"); }));
    for (const QSize size : {QSize(1200, 740), QSize(1024, 740)}) {
        SCOPED_TRACE(size.width());
        window.window().resize(size);
        ASSERT_TRUE(window.waitFor([&] { return window.window().size() == size; }));
        window.settle();
        const QRect frame(notice->mapTo(&window.window(), QPoint()), notice->size());
        EXPECT_TRUE(window.window().rect().contains(frame)) << "the text lies at " << frame.y() << ".." << frame.bottom()
                                                            << " of 0.." << window.window().height();
        const QRect needed = notice->fontMetrics().boundingRect(notice->contentsRect(), Qt::TextWordWrap, notice->text());
        EXPECT_LE(needed.height(), notice->contentsRect().height()) << "its lines need " << needed.height() << " px of "
                                                                     << notice->contentsRect().height();
        EXPECT_LE(needed.width(), notice->contentsRect().width());
    }
}
