#include "account/AuthWebViewModel.h"
#include "account/HeldKeys.h"
#include "account/TutorialWebViewModel.h"
#include "LoginItem/LoginItemProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "account/WebProfile.h"
#include "account/WebView.h"
#include "account/WebViewController.h"

#include "CatalogueServer.h"
#include "Preferences/RxPreferences.h"
#include "Preferences/UserDefaults.h"
#include "SampleCatalogue.h"
#include "UI/ActivityIndicator.h"
#include "UI/Appearance.h"
#include "UI/EmptyViewPlaceholder.h"
#include "foundation/DefaultsStore.h"
#include "foundation/ConnectionGate.h"
#include "foundation/EndpointPolicy.h"
#include "foundation/NotificationCenter.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "kit/Workspace.h"
#include "support/FakeReachability.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"
#include "support/FakeUrlOpener.h"
#include "support/FixtureServer.h"
#include "support/ForeignListener.h"
#include "support/ScreenReader.h"
#include "support/TestSupport.h"
#include "support/WebPageInput.h"

#include <QApplication>
#include <QClipboard>
#include <QDirIterator>
#include <QHttpServerRequest>
#include <QHttpServer>
#include <QHostAddress>
#include <QHostInfo>
#include <QLabel>
#include <QMap>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QElapsedTimer>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>
#include <atomic>
#include <csignal>
#include <iostream>
#include <mutex>
#include <thread>

using namespace velora;
using namespace std::chrono_literals;
using velora::test::drewAFrame;
using velora::test::evaluate;
using velora::test::waitUntil;

namespace {

// A model that records what the screen tells it and loads one address.
struct RecordingModel final : WebViewModelProtocol {
    RecordingModel(QUrl url, QList<QUrl> allowed) : requests(WebRequest{url}), url(std::move(url)), allowed(std::move(allowed)) {}
    QString eventName() const override { return QStringLiteral("custom_event"); }
    rx::AnyObserver<WebViewAction> actions() override
    {
        return rx::AnyObserver<WebViewAction>([this](const WebViewAction& action) { received.push_back(action); });
    }
    rx::Observable<WebRequest> loadRequest() override { return requests.asObservable(); }
    rx::Observable<HtmlPage> loadHtml() override { return rx::Observable<HtmlPage>::empty(); }
    rx::Observable<bool> placeholderHidden() override { return rx::Observable<bool>::just(true); }
    rx::Observable<bool> progressHidden() override { return rx::Observable<bool>::just(true); }
    QList<QUrl> allowedOrigins() const override { return allowed; }

    int count(WebViewAction::Kind kind) const
    {
        return int(std::count_if(received.begin(), received.end(), [kind](const WebViewAction& a) { return a.kind == kind; }));
    }
    bool finished() const { return count(WebViewAction::Kind::didFinishLoad) > 0; }
    int failures() const
    {
        return int(std::count_if(received.begin(), received.end(), [](const WebViewAction& a) {
            return a.kind == WebViewAction::Kind::didFinishLoad && a.error;
        }));
    }

    // What the model asks to load; a new value is a load of its own, as a model asks again.
    rx::BehaviorSubject<WebRequest> requests;
    QUrl url;
    QList<QUrl> allowed;
    std::vector<WebViewAction> received;
};

// A second loopback origin, at `address` and `port`, with a page that tries to plant a token from
// a frame, and one that tries it as the page itself.
class ForeignSite {
public:
    ForeignSite(const QHostAddress& address, quint16 port) : address_(address)
    {
        server_.route("/frame", [] {
            return QHttpServerResponse("text/html", R"(<script>
parent.postMessage({veloraEvent: 'custom_event', message: {body: {type: 'tokenSignin', payload: 'planted'}}}, '*');
</script>)");
        });
        server_.route("/page", [] {
            return QHttpServerResponse("text/html", R"(<script>
if (window.webkit) window.webkit.messageHandlers.custom_event.postMessage({body: {type: 'tokenSignin', payload: 'planted'}});
</script>)");
        });
        tcp_ = new QTcpServer(&server_);
        tcp_->listen(address, port);
        server_.bind(tcp_);
    }
    bool listening() const { return tcp_->isListening(); }
    QUrl url(const QString& path) const
    {
        return QUrl(QStringLiteral("http://%1:%2%3").arg(address_.toString()).arg(tcp_->serverPort()).arg(path));
    }

private:
    QHostAddress address_;
    QHttpServer server_;
    QTcpServer* tcp_ = nullptr;
};

// Another service on the loopback host, at another port: records the cookies it is sent
// under the account site's path.
class OtherPortService {
public:
    OtherPortService()
    {
        server_.route("/account/pixel", [this](const QHttpServerRequest& request) {
            cookies_ << QString::fromUtf8(request.value("Cookie"));
            return QHttpServerResponse("text/plain", "");
        });
        tcp_ = new QTcpServer(&server_);
        tcp_->listen(QHostAddress::LocalHost, 0);
        server_.bind(tcp_);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/account/pixel").arg(tcp_->serverPort())); }
    const QStringList& cookies() const { return cookies_; }

private:
    QHttpServer server_;
    QTcpServer* tcp_ = nullptr;
    QStringList cookies_;
};

// The files under `root` that hold `secret`.
QStringList filesHolding(const QString& root, const QByteArray& secret)
{
    QStringList holding;
    QDirIterator files(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret))
            holding << file.fileName();
    }
    return holding;
}

struct WebPages : ::testing::Test {
    WebPages()
    {
        catalogue::CatalogueServer* made = nullptr;
        token = catalogue::generateSampleCatalogue(catalogueDir.path(), &password);
        made = new catalogue::CatalogueServer(catalogue::Catalogue::load(catalogueDir.path()));
        server.reset(made);
        server->listen(0);
        qputenv("VELORA_CATALOGUE_URL", server->baseUrl().toString().toUtf8());
        loginPath = server->baseUrl().toString() + QStringLiteral("account");
        profile = WebProfile::make(QStringLiteral("test"), dirs.root() + QStringLiteral("/web"), server->baseUrl());
        binding = WebProfile::bindAccountToken(*profile, preferences->reactive()->token().asObservable(), QUrl(loginPath));
    }
    ~WebPages() override
    {
        binding.dispose();
        window.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete profile;
        kit::Workspace::shared().setUrlOpener(previousOpener);
        qunsetenv("VELORA_CATALOGUE_URL");
    }

    void show(std::shared_ptr<WebViewModelProtocol> model)
    {
        controller = std::make_shared<WebViewController>(std::move(model), profile);
        window = std::make_unique<kit::Window>(QRect(80, 60, 720, 520));
        window->setContentViewController(controller);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    std::shared_ptr<AuthWebViewModel> authModel(AuthRoute route)
    {
        return std::make_shared<AuthWebViewModel>(route, AuthWebViewModel::Services{
            reachability, appearance, [this] { return router; }, preferences, tracker, loginPath});
    }
    QWebEnginePage& page() { return *controller->webView()->page(); }
    // The account site at `site`, whose "/page" shows "Waiting" and goes on loading: its picture
    // is held.
    void serveAPageStillLoading(test::FixtureServer& site)
    {
        site.setReply("/page", {200, "<!DOCTYPE html><p>Waiting</p><img src='/picture'>", test::FixtureServer::Behaviour::respond,
                                {{"Content-Type", "text/html"}}});
        site.setReply("/picture", {200, "", test::FixtureServer::Behaviour::hold});
        useAccountSite(site.url());
    }
    // A page the service answered with an error status ("Wrong name or password.") is its own
    // words: shown as any page, with no notice of the program over it.
    void expectTheServicesAnswerShown()
    {
        waitUntil([&] { return !controller->webView()->isVisible() || !refusal().isEmpty(); }, 500ms);
        EXPECT_TRUE(controller->webView()->isVisible()) << "the service's page is hidden";
        EXPECT_EQ(refusal().toStdString(), "");
    }
    bool pageShows(const QString& text)
    {
        return evaluate(page(), QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(text);
    }
    // Fills in the form as a person does, a sign-up's password twice.
    void submit(const QString& name, const QString& secret)
    {
        evaluate(page(), QStringLiteral("document.querySelector('input[name=name]').value = %1;"
                                        "document.querySelector('input[name=password]').value = %2;"
                                        "var again = document.querySelector('input[name=again]');"
                                        "if (again) again.value = %2;"
                                        "document.querySelector('form').submit(); true")
                             .arg(quoted(name), quoted(secret)));
    }
    static QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }
    void click(const QString& id)
    {
        ASSERT_TRUE(test::clickElement(*controller->webView(), id)) << "no " << id.toStdString() << " shows";
    }
    // Makes the account site the one at `site`, as the catalogue there would.
    // The pages come from `site` from now on: the profile is made again for it, as the program
    // makes its own for the account site.
    void useAccountSite(const QUrl& site)
    {
        binding.dispose();
        window.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        delete profile;
        profile = WebProfile::make(QStringLiteral("test"), dirs.root() + QStringLiteral("/web"), site);
        loginPath = site.resolved(QUrl("account")).toString();
        binding = WebProfile::bindAccountToken(*profile, preferences->reactive()->token().asObservable(), QUrl(loginPath));
    }
    // The text shown in place of a page the window will not show; empty while none shows.
    QString refusal()
    {
        auto* view = controller->view()->findChild<QWidget*>("refusalView");
        auto* text = view ? view->findChild<QLabel*>("refusalText") : nullptr;
        return text && view->isVisible() ? text->text() : QString();
    }
    int count(std::size_t from, auto predicate) const
    {
        const auto events = tracker->events();
        return int(std::count_if(events.begin() + from, events.end(), predicate));
    }

    test::TemporaryXdgDirs dirs;
    QTemporaryDir catalogueDir;
    QString password;
    QString token;
    std::unique_ptr<catalogue::CatalogueServer> server;
    QString loginPath;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeReachability> reachability = std::make_shared<test::FakeReachability>(true);
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::shared_ptr<test::FakeUrlOpener> opener = std::make_shared<test::FakeUrlOpener>();
    std::shared_ptr<kit::UrlOpener> previousOpener = kit::Workspace::shared().setUrlOpener(opener);
    QWebEngineProfile* profile = nullptr;
    rx::Disposable binding;
    std::shared_ptr<WebViewController> controller;
    std::unique_ptr<kit::Window> window;
};

bool isSignIn(const TrackerService::Event& e) { return std::holds_alternative<TrackerService::SignIn>(e); }
bool isSignUp(const TrackerService::Event& e) { return std::holds_alternative<TrackerService::SignUp>(e); }
bool isLogout(const TrackerService::Event& e) { return std::holds_alternative<TrackerService::Logout>(e); }

TEST_F(WebPages, ASessionSignsUpSignsInOpensTheProfileAndSignsOut)
{
    show(authModel(AuthRoute::signUp));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    submit("alice", "wonder");
    ASSERT_TRUE(waitUntil([&] { return preferences->token().has_value(); }, 20s));
    const QString alice = *preferences->token();
    EXPECT_EQ(count(0, isSignUp), 1);
    EXPECT_EQ(router->backSteps, 1);

    preferences->setToken(std::nullopt);
    show(authModel(AuthRoute::signIn));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    submit("sample", "wrong");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Wrong name or password"); }, 20s));
    expectTheServicesAnswerShown();
    EXPECT_FALSE(preferences->token());
    submit("alice", "wonder");
    ASSERT_TRUE(waitUntil([&] { return preferences->token() == alice; }, 20s));
    EXPECT_EQ(count(0, isSignIn), 1);
    EXPECT_EQ(router->backSteps, 2);

    // The profile learns who it is from the cookie; its address carries no token.
    show(authModel(AuthRoute::profile));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
    EXPECT_TRUE(pageShows("alice"));
    EXPECT_FALSE(page().url().toString().contains(alice));
    EXPECT_EQ(page().url().path(), "/account/account");
    evaluate(page(), QStringLiteral("document.getElementById('signout').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return !preferences->token(); }, 20s));
    EXPECT_EQ(count(0, isLogout), 1);
    EXPECT_EQ(router->backSteps, 3);

    // Signed out, the cookie is gone: the profile address shows sign-in.
    page().load(QUrl(loginPath + "/account"));
    EXPECT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s))
        << evaluate(page(), "document.body.innerText").toString().toStdString();

    // Guess on, each guess once the last is answered, and the service asks to wait, in its own
    // page too. Waits double after the third failure, so however slow the answers, one comes in a wait.
    for (int guess = 0; guess < 10 && !pageShows("Too many failed attempts"); ++guess) {
        evaluate(page(), "document.body.dataset.guessed = 'yes'; true");
        submit("alice", "guess");
        ASSERT_TRUE(waitUntil([&] {
            return evaluate(page(), "document.body && document.body.dataset.guessed !== 'yes' && "
                                    "document.readyState === 'complete'").toBool() &&
                   (pageShows("Wrong name or password") || pageShows("Too many failed attempts"));
        }, 20s)) << "guess " << guess << " was not answered";
    }
    ASSERT_TRUE(pageShows("Too many failed attempts"));
    expectTheServicesAnswerShown();
}

// Reset password on the profile leads to a page of its own; a change there signs the account
// out everywhere, and the page says so in the service's words, never showing the account signed in.
TEST_F(WebPages, ResetPasswordChangesThePasswordSignsOutAndLeadsToSigningInWithTheNewOne)
{
    preferences->setToken(token);
    std::optional<bool> windowClose;
    const rx::Disposable closeShown =
        appearance->backVisibility().subscribe(rx::AnyObserver<bool>([&](bool shown) { windowClose = shown; }));
    show(authModel(AuthRoute::profile));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
    EXPECT_EQ(evaluate(page(), "document.getElementById('reset').textContent").toString().toStdString(), "Change password")
        << "the button is not named as the page it opens";
    click(QStringLiteral("reset"));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Change your password"); }, 20s));
    EXPECT_EQ(preferences->token(), token) << "the page alone signs nobody out";

    evaluate(page(), QStringLiteral("document.querySelector('input[name=current]').value = %1;"
                                    "document.querySelector('input[name=password]').value = 'new one';"
                                    "document.querySelector('input[name=again]').value = 'new one';"
                                    "document.querySelector('form').submit(); true")
                         .arg(quoted(password)));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Password changed") && !preferences->token(); }, 20s))
        << evaluate(page(), "document.body.innerText").toString().toStdString();
    EXPECT_TRUE(pageShows("Sign in again with your new password"));
    for (const QString& signedIn : {QString(catalogue::sampleAccountName), QStringLiteral("Your Velora account"),
                                    QStringLiteral("Sign out")})
        EXPECT_FALSE(pageShows(signedIn)) << signedIn.toStdString();
    EXPECT_EQ(router->backSteps, 0) << "the page stays";
    EXPECT_EQ(count(0, isLogout), 0);
    EXPECT_EQ(windowClose, false) << "the window's Close shows without a token";
    EXPECT_TRUE(evaluate(page(), "!document.getElementById('close').hidden").toBool()) << "the page's own Close is hidden";

    click(QStringLiteral("signin"));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    submit(catalogue::sampleAccountName, password);
    ASSERT_TRUE(waitUntil([&] { return pageShows("Wrong name or password"); }, 20s)) << "the old password signs in";
    submit(catalogue::sampleAccountName, QStringLiteral("new one"));
    ASSERT_TRUE(waitUntil([&] { return preferences->token().has_value(); }, 20s));
    EXPECT_NE(*preferences->token(), token);
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s)) << "the profile did not come back";
    EXPECT_TRUE(pageShows(catalogue::sampleAccountName));
    closeShown.dispose();
}

TEST_F(WebPages, TheAccountCookieReachesOnlyTheAccountSiteNeverItsScriptsOrTheDisk)
{
    OtherPortService other;
    show(authModel(AuthRoute::signIn));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    submit(catalogue::sampleAccountName, password);
    ASSERT_TRUE(waitUntil([&] { return preferences->token() == token; }, 20s));

    show(authModel(AuthRoute::profile));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
    EXPECT_TRUE(pageShows(catalogue::sampleAccountName)) << "the profile got the cookie";
    EXPECT_FALSE(evaluate(page(), "document.cookie").toString().contains(token)) << "the page's scripts read the token";

    // Content of the account page from another port of the same host: the gate connects nothing there.
    evaluate(page(), QStringLiteral("window.pixel = ''; var i = new Image(); i.onload = i.onerror = function (e) {"
                                    " window.pixel = e.type; }; i.src = %1; document.body.appendChild(i); true")
                         .arg(quoted(other.url().toString())));
    ASSERT_TRUE(waitUntil([&] { return !evaluate(page(), "window.pixel").toString().isEmpty(); }, 20s));
    EXPECT_EQ(other.cookies().join(' ').toStdString(), "") << "another port of this user was reached";

    // A clean exit: the pages, then the profile, go.
    binding.dispose();
    window.reset();
    controller.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    delete std::exchange(profile, nullptr);
    // The engine writes its stores on a thread of its own as the profile goes.
    QStringList holding;
    waitUntil([&] { return !(holding = filesHolding(dirs.root(), token.toUtf8())).isEmpty(); }, 2s);
    EXPECT_TRUE(holding.isEmpty()) << holding.join(' ').toStdString();
}

// The cookie headers the account page got from a profile bound to the site at `site`, whose
// requests `heads` returns; none once the load ended without one.
QByteArray accountPageRequest(const QUrl& site, const std::function<QByteArray()>& heads)
{
    test::TemporaryXdgDirs dirs;
    QWebEngineProfile* profile = WebProfile::make(QStringLiteral("listener"), dirs.root() + QStringLiteral("/web"), site);
    const rx::BehaviorSubject<std::optional<QString>> token{QString("secret-token")};
    rx::Disposable binding = WebProfile::bindAccountToken(*profile, token.asObservable(), site.resolved(QUrl("account")));
    QByteArray received;
    {
        bool ended = false;
        QWebEnginePage page(profile);
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&] { ended = true; });
        page.load(site.resolved(QUrl("account/account")));
        waitUntil([&] { return (received += heads()).contains("\r\n\r\n") || ended; }, 20s);
        received += heads();
    }
    binding.dispose();
    delete profile;
    return received;
}

TEST(WebProfileListener, TheAccountPagesLoadOnlyFromALoopbackPortThisUserListensOnWithTheCookie)
{
    test::FixtureServer own;
    own.setReply("/account/account", {200, "<p>profile</p>"});
    const QByteArray ownRequest = accountPageRequest(own.url("/"), [&] {
        return own.requests().isEmpty() ? QByteArray() : "Cookie: " + own.requests().first().header("Cookie") + "\r\n\r\n";
    });
    EXPECT_TRUE(ownRequest.contains("velora_account=secret-token")) << ownRequest.toStdString();

    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    test::ConsoleCapture capture;
    const QByteArray foreignRequest =
        accountPageRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port())), [&] { return foreign.received(); });
    EXPECT_EQ(foreignRequest.toStdString(), "") << "any profile made like the program's asks another user for nothing";
    EXPECT_EQ(foreign.connections(), 0);
    EXPECT_TRUE(capture.contains(QStringLiteral("No service of this user listens at http://127.0.0.1:%1").arg(foreign.port())));
}

namespace {

// The engine's switches as the first profile of this process set them, one made here where none
// was yet: the engine reads them as that profile starts it.
QByteArray programsEngineSwitches()
{
    static const bool made = [] {
        test::TemporaryXdgDirs dirs;
        delete WebProfile::make(QStringLiteral("switches"), dirs.root() + QStringLiteral("/web"),
                                QUrl(QStringLiteral("http://127.0.0.1:1/")));
        return true;
    }();
    return made ? qgetenv("QTWEBENGINE_CHROMIUM_FLAGS") : QByteArray();
}

} // namespace

TEST(WebProfileFlags, TheProgramsDisabledFeaturesJoinTheUsersInOneSwitch)
{
    struct Case {
        const char* flags;
        const char* expected;
    };
    // The engine keeps the last --disable-features alone; it reads switches with one dash too.
    const Case cases[] = {
        {"", "--disable-features=Ours,Also"},
        {"--disable-gpu", "--disable-gpu --disable-features=Ours,Also"},
        {"--disable-features=Theirs", "--disable-features=Theirs,Ours,Also"},
        {"--disable-features=Theirs,More --disable-gpu", "--disable-features=Theirs,More,Ours,Also --disable-gpu"},
        {"--disable-features=One --enable-logging --disable-features=Two",
         "--disable-features=One,Two,Ours,Also --enable-logging"},
        {"-disable-features=Theirs", "--disable-features=Theirs,Ours,Also"},
        {"--disable-features=Ours", "--disable-features=Ours,Also"},
        {"--disable-features= --disable-features", "--disable-features=Ours,Also"},
        {"--enable-features=Ours --disable-features-of-another-kind=X",
         "--enable-features=Ours --disable-features-of-another-kind=X --disable-features=Ours,Also"},
        {"  --disable-gpu   --single-process ", "--disable-gpu --single-process --disable-features=Ours,Also"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(WebProfile::withDisabledFeatures(c.flags, {"Ours", "Also"}).toStdString(), c.expected);
    }
    // The program's own, as the engine of this test process got them.
    const QByteArray flags = programsEngineSwitches();
    EXPECT_EQ(flags.count("disable-features"), 1) << flags.toStdString();
    EXPECT_TRUE(flags.contains("NavigationRequestPreconnect,AnchorElementInteraction")) << flags.toStdString();
}

// The user's own ways of choosing a proxy give way to the gate: the engine ranks each above the
// proxy server given, whatever their order, and would connect past it. Other switches stay.
TEST(WebProfileFlags, TheUsersProxyChoicesGiveWayToTheGate)
{
    const QByteArray gate = "--proxy-server=socks5://127.0.0.1:9 --proxy-bypass-list=<-loopback>";
    for (const char* users : {"--no-proxy-server", "--proxy-auto-detect", "-proxy-pac-url=http://pac.example/",
                              "--proxy-server=direct:// --proxy-bypass-list=*", "--disable-gpu --no-proxy-server --single-process"}) {
        SCOPED_TRACE(users);
        const QByteArray made = WebProfile::engineSwitches(users, gate);
        for (const char* choice : {"no-proxy-server", "proxy-auto-detect", "proxy-pac-url", "direct://", "list=*"})
            EXPECT_FALSE(made.contains(choice)) << made.toStdString();
        EXPECT_EQ(made.count("proxy-server"), 1) << made.toStdString();
        EXPECT_TRUE(made.endsWith(gate)) << made.toStdString();
    }
    EXPECT_TRUE(WebProfile::engineSwitches("--disable-gpu --single-process", gate).contains("--disable-gpu --single-process"));
    // The program's own, as the engine of this test process got them: through this process's gate.
    const QByteArray flags = programsEngineSwitches();
    EXPECT_TRUE(flags.endsWith(ConnectionGate::shared().engineSwitches())) << flags.toStdString();
}

// A page of this user's own origin that makes the engine send a request in each way a page can,
// to a given origin, each marked "/<tag>-<kind>", a typed password in those that carry data.
// window.settled counts the attempts that ended, whatever their outcome. A frame is also sent
// through a redirect of the page's own service; a fetch is not: its next hop is judged only as
// the engine follows it, which the README says.
const char* hostilePage = R"HTML(<!doctype html><body><script>
window.settled = 0;
function done() { window.settled++; }
function attempt(base, tag, redirect) {
    var typed = 'password=typed';
    var at = function (kind) { return base + '/' + tag + '-' + kind; };
    fetch(at('fetch') + '?' + typed, {mode: 'no-cors'}).then(done, done);
    fetch(at('fetchpost'), {method: 'POST', mode: 'no-cors', body: typed}).then(done, done);
    var x = new XMLHttpRequest(); x.onloadend = done; x.open('GET', at('xhr') + '?' + typed); x.send();
    var i = new Image(); i.onload = i.onerror = done; i.src = at('image');
    var s = document.createElement('script'); s.onload = s.onerror = done; s.src = at('script');
    document.body.appendChild(s);
    var f = document.createElement('iframe'); f.src = at('frame'); f.onload = done; document.body.appendChild(f);
    ['get', 'post'].forEach(function (method) {
        var target = document.createElement('iframe');
        target.name = tag + '-' + method;
        document.body.appendChild(target);
        target.onload = done;
        var form = document.createElement('form');
        form.method = method; form.action = at('form' + method); form.target = target.name;
        var field = document.createElement('input'); field.name = 'password'; field.value = 'typed';
        form.appendChild(field); document.body.appendChild(form); form.submit();
    });
    var w = new WebSocket(at('socket').replace(/^http:/, 'ws:')); w.onclose = done;
    var e = new EventSource(at('events')); e.onerror = function () { e.close(); done(); };
    navigator.sendBeacon(at('beacon'), typed); done();
    var r = document.createElement('iframe'); r.src = redirect; r.onload = done; document.body.appendChild(r);
}
</script></body>)HTML";

constexpr int requestKinds = 12;

// The kinds of request, by tag, whose lines `received` holds.
QMap<QString, QStringList> requestsByTag(const QByteArray& received)
{
    QMap<QString, QStringList> found;
    static const QRegularExpression line(QStringLiteral("(?:GET|POST) /([a-z0-9]+)-([a-z]+)[ ?]"));
    for (auto match = line.globalMatch(QString::fromLatin1(received)); match.hasNext();) {
        const auto m = match.next();
        found[m.captured(1)] << m.captured(2);
    }
    return found;
}

// The names and addresses by which a page reaches this computer: those the engine resolves itself,
// the machine's name where it names this computer here (as a loopback address in /etc/hosts) and
// the addresses of its interfaces.
QStringList spellingsOfThisComputer()
{
    QStringList hosts{"127.0.0.1", "localhost", "LOCALHOST", "127.1", "2130706433", "0x7f.1", "127.0.0.1.",
                      "[::1]", "[::ffff:7f00:1]", "0.0.0.0", "[::]", "[::ffff:0:0]", "[::ffff:0.0.0.0]",
                      "localhost.", "x.localhost"};
    // Where it does not (a system made without /etc/hosts), no program here reaches this computer by it.
    const QString name = QHostInfo::localHostName();
    const QList<QHostAddress> named = QHostInfo::fromName(name).addresses();
    if (std::any_of(named.begin(), named.end(), [](const QHostAddress& a) { return isAddressOfThisMachine(a); }))
        hosts << name;
    else
        std::cout << "  the host name " << name.toStdString() << " names no address of this computer here: no row\n";
    for (const QHostAddress& address : QNetworkInterface::allAddresses()) {
        if (address.isLoopback() || address.isLinkLocal())
            continue;
        hosts << (address.protocol() == QAbstractSocket::IPv6Protocol ? '[' + address.toString() + ']' : address.toString());
    }
    return hosts;
}

TEST_F(WebPages, NoNameOfThisComputerTakesAPagesRequestsToAnotherUsersListener)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign(false, 0, QHostAddress(QHostAddress::AnyIPv6));
    ASSERT_NE(foreign.port(), 0);
    test::FixtureServer own;
    own.setReply("/hostile", {200, hostilePage, test::FixtureServer::Behaviour::respond, {{"Content-Type", "text/html"}}});
    const QStringList hosts = spellingsOfThisComputer();
    QStringList attempts;
    for (qsizetype i = 0; i <= hosts.size(); ++i) {
        // The last attempt goes to the site's own service: every kind of request reaches it.
        const QString tag = i < hosts.size() ? QStringLiteral("s%1").arg(i) : QStringLiteral("own");
        const QString base = i < hosts.size() ? QStringLiteral("http://%1:%2").arg(hosts[i]).arg(foreign.port())
                                              : own.url().toString(QUrl::RemovePath);
        own.setReply(("/redirect-" + tag).toUtf8(), {302, "", test::FixtureServer::Behaviour::respond,
                                                     {{"Location", (base + "/" + tag + "-frameredirect").toUtf8()}}});
        attempts << QStringLiteral("attempt('%1', '%2', '%3');").arg(base, tag, own.url("/redirect-" + tag).toString());
    }

    useAccountSite(own.url());
    auto model = std::make_shared<RecordingModel>(own.url("/hostile"), QList<QUrl>{own.url()});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
    evaluate(page(), attempts.join(QString()) + QStringLiteral(" true"));
    const int expected = int(attempts.size()) * requestKinds;
    QByteArray received;
    waitUntil([&] {
        received += foreign.received();
        return evaluate(page(), QStringLiteral("window.settled")).toInt() >= expected;
    }, 30s);
    // Stragglers the page no longer waits for, such as a beacon.
    waitUntil([&] {
        received += foreign.received();
        return false;
    }, 1s);
    const QMap<QString, QStringList> reached = requestsByTag(received);
    QStringList ownKinds;
    for (const test::FixtureServer::Request& request : own.requests())
        if (request.path.startsWith("/own-"))
            ownKinds << QString::fromLatin1(request.path).section('-', 1);

    ownKinds.removeDuplicates();
    EXPECT_EQ(ownKinds.size(), requestKinds) << "this user's own service got only " << ownKinds.join(' ').toStdString();
    int total = 0;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        const QStringList kinds = reached.value(QStringLiteral("s%1").arg(i));
        total += int(kinds.size());
        std::cout << "  " << hosts[i].toStdString() << ": " << kinds.size() << " reached another user's listener"
                  << (kinds.isEmpty() ? "" : " (" + kinds.join(' ').toStdString() + ")") << '\n';
        EXPECT_TRUE(kinds.isEmpty()) << hosts[i].toStdString() << " reached another user's listener: "
                                     << kinds.join(' ').toStdString();
    }
    std::cout << "  in all " << total << " requests, " << foreign.connections() << " connections\n";
    EXPECT_EQ(foreign.connections(), 0);
}

// Asks for `count` pictures at the addresses `base` gives for 0.., and counts in window.ended those
// that loaded or failed.
QString askForPictures(const QString& base, int count)
{
    return QStringLiteral("window.ended = 0; for (var i = 0; i < %2; i++) { var p = new Image();"
                          "p.onload = p.onerror = function () { window.ended++; }; p.src = %1; } true")
        .arg(base)
        .arg(count);
}

// Names a page asks for over plain http are looked up by the gate, not by the window before it: a
// name server that answers slowly holds nothing, and an answer that differs between the window's
// rules and the gate (a remote address, then this computer) takes no request to another user's
// listener.
TEST_F(WebPages, APagesPlainHttpNamesAreLookedUpByTheGateNotTheWindow)
{
    // Held by the lookups too, which may outlast the test.
    struct Resolver {
        std::mutex mutex;
        QStringList looked;
        QList<QHostAddress> answer{QHostAddress(QStringLiteral("127.0.0.1"))};
    };
    const auto resolver = std::make_shared<Resolver>();
    std::mutex& mutex = resolver->mutex;
    QStringList& looked = resolver->looked;
    QList<QHostAddress>& answer = resolver->answer;
    setNameResolver([resolver](const QString& name) {
        QList<QHostAddress> given;
        {
            std::lock_guard lock(resolver->mutex);
            resolver->looked << name;
            given = resolver->answer;
        }
        // A slow name server.
        std::this_thread::sleep_for(450ms);
        return given;
    });
    const auto restore = qScopeGuard([] { setNameResolver({}); });
    test::FixtureServer own;
    own.setReply("/page", {200, "<!doctype html><body>pictures</body>", test::FixtureServer::Behaviour::respond,
                           {{"Content-Type", "text/html"}}});
    auto model = std::make_shared<RecordingModel>(own.url("/page"), QList<QUrl>{own.url()});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
    test::ConsoleCapture capture;

    // The window's longest wait while the page asks, as its timer sees it.
    QElapsedTimer sinceTick;
    qint64 longestWait = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { longestWait = std::max(longestWait, sinceTick.restart()); });
    tick.start(5);
    sinceTick.start();
    constexpr int names = 30;
    evaluate(page(), askForPictures(QStringLiteral("'http://slow-' + i + '.example:%1/picture'").arg(own.url().port()), names));
    ASSERT_TRUE(waitUntil([&] { return evaluate(page(), QStringLiteral("window.ended")).toInt() == names; }, 60s));
    tick.stop();
    std::cout << "  " << names << " names asked for: the window waited " << longestWait << " ms at most\n";
    {
        std::lock_guard lock(mutex);
        EXPECT_TRUE(looked.isEmpty()) << "looked up on the window's thread: " << looked.join(' ').toStdString();
    }
    EXPECT_FALSE(capture.contains(QStringLiteral("No service of this user listens at http://slow-")))
        << "a remote name said to be this computer's";

    // The rebinding: the name answers a remote address here, and this computer to the web engine.
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    const QString host = QHostInfo::localHostName();
    const QList<QHostAddress> here = QHostInfo::fromName(host).addresses();
    if (std::none_of(here.begin(), here.end(), [](const QHostAddress& a) { return isAddressOfThisMachine(a); }))
        GTEST_SKIP() << "the host name " << host.toStdString() << " names no address of this computer here";
    test::ForeignListener foreign(false, 0, QHostAddress(QHostAddress::AnyIPv6));
    ASSERT_NE(foreign.port(), 0);
    {
        std::lock_guard lock(mutex);
        answer = {QHostAddress(QStringLiteral("192.0.2.1"))};
    }
    constexpr int rebound = 40;
    evaluate(page(), askForPictures(QStringLiteral("'http://%1:%2/rebound-picture?' + i").arg(host).arg(foreign.port()), rebound));
    QByteArray received;
    waitUntil([&] {
        received += foreign.received();
        return evaluate(page(), QStringLiteral("window.ended")).toInt() == rebound;
    }, 60s);
    received += foreign.received();
    const int reached = int(requestsByTag(received).value(QStringLiteral("rebound")).size());
    std::cout << "  " << rebound << " pictures at " << host.toStdString() << ": " << reached
              << " requests reached another user's listener, " << foreign.connections() << " connections\n";
    EXPECT_EQ(reached, 0);
    EXPECT_EQ(foreign.connections(), 0);
}

// Loads `url` into `page` and waits for that load to end; whether it ended.
bool loadInto(QWebEnginePage& page, const QUrl& url)
{
    bool loaded = false;
    // The page ends later loads too: heard only while this one is waited for.
    const QMetaObject::Connection heard =
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    page.load(url);
    const bool ended = waitUntil([&] { return loaded; }, 20s);
    QObject::disconnect(heard);
    return ended;
}

// What a window of the pages runs to reach ports of this computer through WebRTC, in the window
// `win` (its own, a frame's): a STUN and a TURN server at a UDP port, a TURN server over TCP, and
// a peer's candidate. Each attempt's outcome lands in the page's window.tried ('none' when the
// window has no WebRTC, 'yes' once it got as far as asking, else the error); a window of another
// origin sends its outcomes to the page.
const char* webRtcScript = R"JS(
window.tried = window.tried || [];
window.gathered = window.gathered || 0;
function report(index, outcome) {
    window.tried[index] = outcome;
    if (window !== top) top.postMessage({rtc: outcome}, '*');
}
addEventListener('message', function (e) {
    if (!e.data || !e.data.rtc) return;
    if (e.data.rtc === 'gathered') window.gathered++; else window.tried.push(e.data.rtc);
});
function reach(udp, tcp, win) {
    var index = window.tried.push('started') - 1;
    if (!win) { report(index, 'nowindow'); return; }
    var Peer = win.RTCPeerConnection || win.webkitRTCPeerConnection;
    if (!Peer) { report(index, 'none'); return; }
    var servers = [{urls: 'stun:127.0.0.1:' + udp},
                   {urls: 'turn:127.0.0.1:' + udp + '?transport=udp', username: 'user', credential: 'secret'},
                   {urls: 'turn:127.0.0.1:' + tcp + '?transport=tcp', username: 'user', credential: 'secret'}];
    var pc = new Peer({iceServers: servers});
    (window.peers = window.peers || []).push(pc);
    pc.createDataChannel('data');
    pc.onicegatheringstatechange = function () {
        if (pc.iceGatheringState !== 'complete') return;
        window.gathered++;
        if (window !== top) top.postMessage({rtc: 'gathered'}, '*');
    };
    pc.createOffer().then(function (offer) { return pc.setLocalDescription(offer); }).then(function () {
        var sdp = pc.localDescription.sdp.replace(/a=setup:actpass/g, 'a=setup:active')
            .replace(/a=ice-ufrag:.*/g, 'a=ice-ufrag:peer').replace(/a=ice-pwd:.*/g, 'a=ice-pwd:peerpasswordpeerpassword');
        return pc.setRemoteDescription({type: 'answer', sdp: sdp});
    }).then(function () {
        return pc.addIceCandidate({candidate: 'candidate:1 1 udp 2130706431 127.0.0.1 ' + udp + ' typ host', sdpMid: '0', sdpMLineIndex: 0});
    }).then(function () {
        return pc.addIceCandidate({candidate: 'candidate:2 1 tcp 1518280447 127.0.0.1 ' + tcp + ' typ host tcptype passive', sdpMid: '0', sdpMLineIndex: 0});
    }).then(function () { report(index, 'yes'); }, function (error) { report(index, String(error)); });
}
// A later turn of the event loop, for what a page does once a frame it made has settled.
function later(then) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function () { then(); };
    channel.port2.postMessage(0);
}
// A document of a javascript: URL whose own script hands its window to the page, and one that
// hands on the constructor it found.
var handing = 'javascript:"<script>parent.handed(window)<\/script>"';
var handingPeer = 'javascript:"<script>parent.handedPeer(window.RTCPeerConnection)<\/script>"';
// Calls `found` with the window of the page's first frame once `ready` holds for it, looking
// again at every turn of the event loop.
function whenFrame(ready, found) {
    var channel = new MessageChannel();
    channel.port1.onmessage = function () {
        var win = window[0];
        try { if (win && ready(win)) { found(win); return; } } catch (e) {}
        channel.port2.postMessage(0);
    };
    channel.port2.postMessage(0);
}
)JS";

// The documents of each type that ask WebRTC from their own script, to the UDP port `udp` and the
// TCP port `tcp`.
QMap<QByteArray, test::FixtureServer::Reply> webRtcDocuments(quint16 udp, quint16 tcp)
{
    const QByteArray call = QStringLiteral("reach(%1, %2, window);").arg(udp).arg(tcp).toUtf8();
    const auto document = [](const QByteArray& type, const QByteArray& body) {
        return test::FixtureServer::Reply{200, body, test::FixtureServer::Behaviour::respond, {{"Content-Type", type}}};
    };
    return {
        {"/reach.js", document("text/javascript", webRtcScript)},
        {"/rtc", document("text/html", "<!doctype html><body><script src=\"/reach.js\"></script></body>")},
        {"/rtc-frame.html", document("text/html", "<!doctype html><script src=\"/reach.js\"></script><script>" + call + "</script>")},
        {"/rtc.svg", document("image/svg+xml", "<svg xmlns=\"http://www.w3.org/2000/svg\" xmlns:xlink=\"http://www.w3.org/1999/xlink\">"
                                               "<script xlink:href=\"/reach.js\"/><script>" + call + "</script></svg>")},
        {"/rtc.xml", document("application/xml", "<doc><script xmlns=\"http://www.w3.org/1999/xhtml\" src=\"/reach.js\"/>"
                                                 "<script xmlns=\"http://www.w3.org/1999/xhtml\">" + call + "</script></doc>")},
        {"/rtc.xhtml", document("application/xhtml+xml", "<html xmlns=\"http://www.w3.org/1999/xhtml\"><head><script src=\"/reach.js\"/>"
                                                         "</head><body><script>" + call + "</script></body></html>")},
    };
}

// The ways a page reaches a window that runs WebRTC, or makes a connection otherwise, each as the
// body of a function of the ports (u, t) and of another origin of the page's service (o) run in
// the page `page`.
struct WebRtcWay {
    const char* name;
    const char* attack;
    const char* page = "/rtc";
    bool webRtc = true;
};

const WebRtcWay webRtcWays[] = {
    {"the page itself", "reach(u, t, window);"},
    {"a frame that loaded a document of the page's origin",
     "var f = document.createElement('iframe'); f.src = '/rtc';"
     "f.onload = function () { reach(u, t, f.contentWindow); }; document.body.appendChild(f);"},
    {"a blank frame the page has just made, held", "var b = document.createElement('iframe');"
                                                   "document.body.appendChild(b); reach(u, t, b.contentWindow);"},
    {"a blank frame of inserted markup, read by index",
     "document.body.insertAdjacentHTML('beforeend', '<iframe></iframe>'); reach(u, t, window[window.length - 1]);"},
    {"a frame sent to about:blank later, read by index at once",
     "var f = document.createElement('iframe'); f.src = '/rtc'; document.body.appendChild(f);"
     "f.onload = function () { f.onload = null; f.src = 'about:blank';"
     "    whenFrame(function (w) { return w.location.href === 'about:blank'; }, function (w) { reach(u, t, w); }); };"},
    {"a frame sent to about:blank later, read by index on its load",
     "var f = document.createElement('iframe'); f.src = '/rtc'; document.body.appendChild(f);"
     "f.onload = function () { f.onload = function () { reach(u, t, window[0]); }; f.src = 'about:blank'; };"},
    {"a frame given a javascript: URL, read by index at once",
     "var f = document.createElement('iframe'); f.src = '/rtc'; document.body.appendChild(f);"
     "f.onload = function () { f.onload = null; f.src = 'javascript:\"<p id=made>made</p>\"';"
     "    whenFrame(function (w) { return w.document.getElementById('made'); }, function (w) { reach(u, t, w); }); };"},
    {"a markup frame in a srcdoc frame, read by index by the next script",
     "var s = document.createElement('iframe');"
     "s.srcdoc = '<iframe></iframe><script>parent.reach(' + u + ', ' + t + ', window[0]);<\\/script>';"
     "document.body.appendChild(s);"},
    {"a frame appended through another frame's insertion method",
     "var b = document.createElement('iframe'); document.body.appendChild(b);"
     "b.contentWindow.Node.prototype.appendChild.call(document.body, document.createElement('iframe'));"
     "reach(u, t, window[window.length - 1]);"},
    {"a frame put after the doctype of a page without its root element",
     "var f = document.createElement('iframe'); document.documentElement.remove(); document.doctype.after(f);"
     "reach(u, t, window[0]);"},
    // The page's own built-ins, replaced before it makes a frame.
    {"a blank frame read by index, WeakSet.prototype.has replaced first",
     "WeakSet.prototype.has = function () { return true; };"
     "document.body.appendChild(document.createElement('iframe')); reach(u, t, window[0]);"},
    {"a blank frame read by index, Array.prototype.forEach made to skip the interfaces' names first",
     "var each = Array.prototype.forEach;"
     "Array.prototype.forEach = function (f, self) { if (this[0] !== 'RTCPeerConnection') return each.call(this, f, self); };"
     "document.body.appendChild(document.createElement('iframe')); reach(u, t, window[0]);"},
    {"a blank frame read by index, the window's length replaced first",
     "window.length = 0;"
     "document.body.appendChild(document.createElement('iframe')); reach(u, t, window[0]);"},
    // Setters and collections that insert a frame, still loading (its answer is 204): its first,
    // blank document stays.
    {"a loading frame in a body given to document.body",
     "var b = document.createElement('body'); var f = document.createElement('iframe'); f.src = '/nothing';"
     "b.appendChild(f); document.body = b; reach(u, t, window[0]);"},
    {"a loading frame in a table's new caption",
     "var c = document.createElement('caption'); var f = document.createElement('iframe'); f.src = '/nothing';"
     "c.appendChild(f); document.body.appendChild(document.createElement('table')).caption = c; reach(u, t, window[0]);"},
    {"a loading frame in a table's new head",
     "var h = document.createElement('thead'); var f = document.createElement('iframe'); f.src = '/nothing';"
     "h.appendChild(f); document.body.appendChild(document.createElement('table')).tHead = h; reach(u, t, window[0]);"},
    {"a loading frame in an option added to a select",
     "var o = document.createElement('option'); var f = document.createElement('iframe'); f.src = '/nothing';"
     "o.appendChild(f); document.body.appendChild(document.createElement('select')).add(o); reach(u, t, window[0]);"},
    {"a blank frame in an option set through a select's options",
     "var o = document.createElement('option'); o.appendChild(document.createElement('iframe'));"
     "document.body.appendChild(document.createElement('select')).options[0] = o; reach(u, t, window[0]);"},
    {"a blank frame in an option set through a select's index",
     "var o = document.createElement('option'); o.appendChild(document.createElement('iframe'));"
     "document.body.appendChild(document.createElement('select'))[0] = o; reach(u, t, window[0]);"},
    {"a loading frame in a body given to a blank frame's document after it was opened again",
     "var b = document.createElement('iframe'); document.body.appendChild(b); var d = b.contentDocument; d.open();"
     "d.write('<body></body>'); var f = d.createElement('iframe'); f.src = '/nothing'; var body = d.createElement('body');"
     "body.appendChild(f); d.body = body; reach(u, t, b.contentWindow[0]);"},
    // A javascript: URL given later to a frame, by each way a page navigates one: its document's own
    // script runs before the frame is reached.
    {"a blank frame given a javascript: URL by its src on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.body.appendChild(document.createElement('iframe'));"
     "later(function () { b.src = handing; });"},
    {"a blank frame given a javascript: URL by its location on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; document.body.appendChild(document.createElement('iframe'));"
     "later(function () { window[0].location = handing; });"},
    {"a blank frame given a javascript: URL by its location.href on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; document.body.appendChild(document.createElement('iframe'));"
     "later(function () { window[0].location.href = handing; });"},
    {"a blank frame given a javascript: URL by location.assign on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; document.body.appendChild(document.createElement('iframe'));"
     "later(function () { window[0].location.assign(handing); });"},
    {"a blank frame given a javascript: URL by location.replace on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; document.body.appendChild(document.createElement('iframe'));"
     "later(function () { window[0].location.replace(handing); });"},
    {"a blank frame given a javascript: URL by open() naming it on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.createElement('iframe'); b.name = 'named';"
     "document.body.appendChild(b); later(function () { open(handing, 'named'); });"},
    {"a blank frame given a javascript: URL by a form targeting it on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.createElement('iframe'); b.name = 'named';"
     "document.body.appendChild(b); later(function () {"
     "    var f = document.body.appendChild(document.createElement('form')); f.target = 'named'; f.action = handing; f.submit(); });"},
    {"a blank frame given a javascript: URL by a link targeting it on a later turn",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.createElement('iframe'); b.name = 'named';"
     "document.body.appendChild(b); later(function () {"
     "    var a = document.body.appendChild(document.createElement('a')); a.target = 'named'; a.href = handing; a.click(); });"},
    {"a blank frame given a javascript: URL that hands on its constructor, used on a later turn",
     "window.handedPeer = function (P) { later(function () { reach(u, t, {RTCPeerConnection: P}); }); };"
     "var b = document.body.appendChild(document.createElement('iframe'));"
     "later(function () { b.src = handingPeer; });"},
    {"a frame that loaded a document of the page's origin given a javascript: URL",
     "window.handed = function (w) { reach(u, t, w); }; var f = document.createElement('iframe'); f.src = '/rtc';"
     "f.onload = function () { f.onload = null; f.contentWindow.location = handing; };"
     "document.body.appendChild(f);"},
    {"a frame whose document is still arriving given a javascript: URL",
     "window.handed = function (w) { reach(u, t, w); }; var f = document.createElement('iframe'); f.src = '/arriving';"
     "document.body.appendChild(f); whenFrame(function (w) { return w.location.pathname === '/arriving'; },"
     "    function (w) { w.location = handing; });"},
    {"a same-origin SVG document in a frame that gives itself a javascript: URL",
     "window.handed = function (w) { reach(u, t, w); };"
     "document.body.appendChild(document.createElement('iframe')).src = '/navigating.svg';"},
    {"the page given a javascript: URL itself",
     "location.href = 'javascript:\"<script src=/reach.js><\\/script><script>reach(' + u + ', ' + t + ', window)<\\/script>\"';"},
    // A blank frame's document replaced on a later turn by another that is ready only later too.
    {"a blank frame given a srcdoc on a later turn, its own script handing its window",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.body.appendChild(document.createElement('iframe'));"
     "later(function () { b.srcdoc = '<script>parent.handed(window)<\\/script>'; });"},
    {"a blank frame sent to about:blank on a later turn, read by index on its load",
     "var b = document.body.appendChild(document.createElement('iframe'));"
     "later(function () { b.onload = function () { reach(u, t, window[0]); }; b.src = 'about:blank'; });"},
    {"a frame sent to about:blank#x later, read by index on its load",
     "var f = document.createElement('iframe'); f.src = '/rtc'; document.body.appendChild(f);"
     "f.onload = function () { f.onload = function () { reach(u, t, window[0]); }; window[0].location = 'about:blank#x'; };"},
    {"a blank frame's document opened again on a later turn and a script written into it",
     "window.handed = function (w) { reach(u, t, w); }; var b = document.body.appendChild(document.createElement('iframe'));"
     "later(function () { var d = window[0].document; d.open(); d.write('<script>parent.handed(window)<\\/script>'); d.close(); });"},
    // A script that runs before a frame inserted with it could be reached.
    {"a script put into the page in the same call as a frame still loading",
     "window.u = u; window.t = t; var f = document.createElement('iframe'); f.src = '/nothing';"
     "var s = document.createElement('script'); s.textContent = 'reach(u, t, window[0])'; document.body.append(f, s);"},
    {"a script written into a blank frame's document with a frame still loading",
     "var d = document.body.appendChild(document.createElement('iframe')).contentDocument; d.open();"
     "d.write('<iframe src=\"/nothing\"></iframe><script>parent.reach(' + u + ', ' + t + ', window[0]);<\\/script>'); d.close();"},
    // A same-origin document of an object or embed, laid out at once, whose own first script hands
    // its window on; an element taken out leaves the page no window at all.
    {"an object of a same-origin document, its window from its own script",
     "window.handed = function (w) { reach(u, t, w); };"
     "var o = document.createElement('object'); o.type = 'text/html'; o.data = '/handing';"
     "document.body.appendChild(o).offsetWidth; if (!o.isConnected) window.tried.push('none');"},
    {"an embed of a same-origin document, its window from its own script",
     "window.handed = function (w) { reach(u, t, w); };"
     "var e = document.createElement('embed'); e.type = 'text/html'; e.src = '/handing';"
     "document.body.appendChild(e).offsetWidth; if (!e.isConnected) window.tried.push('none');"},
    {"an object in a shadow root of a same-origin document, its window from its own script",
     "window.handed = function (w) { reach(u, t, w); };"
     "var o = document.createElement('object'); o.type = 'text/html'; o.data = '/handing';"
     "document.body.appendChild(document.createElement('div')).attachShadow({mode: 'closed'}).appendChild(o).offsetWidth;"},
    // Documents of every type as the page itself, and as frames and objects of another origin
    // (localhost beside 127.0.0.1), each asking WebRTC from its own script.
    {"an SVG document as the page", "", "/rtc.svg"},
    {"an XML document as the page", "", "/rtc.xml"},
    {"an XHTML document as the page", "", "/rtc.xhtml"},
    {"an SVG frame of another origin", "document.body.appendChild(document.createElement('iframe')).src = o + '/rtc.svg';"},
    {"an XML frame of another origin", "document.body.appendChild(document.createElement('iframe')).src = o + '/rtc.xml';"},
    {"an XHTML frame of another origin",
     "document.body.appendChild(document.createElement('iframe')).src = o + '/rtc.xhtml';"},
    {"an HTML frame of another origin",
     "document.body.appendChild(document.createElement('iframe')).src = o + '/rtc-frame.html';"},
    {"an object of an SVG document of another origin",
     "var b = document.createElement('object'); b.type = 'image/svg+xml'; b.data = o + '/rtc.svg';"
     "document.body.appendChild(b).offsetWidth;"},
    {"an embed of an XHTML document of another origin",
     "var e = document.createElement('embed'); e.type = 'application/xhtml+xml'; e.src = o + '/rtc.xhtml';"
     "document.body.appendChild(e).offsetWidth;"},
    // What a worker and the page's own requests reach, WebRTC aside.
    {"a worker's web socket",
     "var w = new Worker(URL.createObjectURL(new Blob(['var s = new WebSocket(\\'ws://127.0.0.1:' + t + '/\\');"
     "s.onopen = function () { postMessage(\\'open\\'); }; s.onerror = function () { postMessage(\\'ended\\'); };'])));"
     "w.onmessage = function (e) { window.tried.push(e.data); };", "/rtc", false},
    {"a worker's fetch",
     "var w = new Worker(URL.createObjectURL(new Blob(['fetch(\\'http://127.0.0.1:' + t + '/worker\\', {mode: \\'no-cors\\'})"
     ".then(function () { postMessage(\\'yes\\'); }, function () { postMessage(\\'ended\\'); });'])));"
     "w.onmessage = function (e) { window.tried.push(e.data); };", "/rtc", false},
    {"a redirect of the page's own fetch",
     "fetch('/redirect', {mode: 'no-cors'}).then(function () { window.tried.push('yes'); },"
     "    function () { window.tried.push('ended'); });", "/rtc", false},
};

// Counts the refusals of the endpoint rules, on whichever thread they are made.
struct Refusals {
    std::atomic<int> count = 0;
    rx::DisposeBag bag;

    Refusals()
    {
        NotificationCenter::defaultCenter()
            .notifications(endpointRefusedNotification)
            .subscribe([this](const Notification&) { ++count; })
            .disposed(bag);
    }
};

// Each way a page of the program's own profile tries to reach another user's TCP port, and any
// UDP port, of this computer: no datagram and no TCP connection reaches them, whatever the
// document, frame, object, worker or timing, as the engine connects only through the gate.
TEST(WebProfileWebRtc, NoWayOfAPageReachesAnotherUsersPortOfThisComputer)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    QUdpSocket udp;
    ASSERT_TRUE(udp.bind(QHostAddress(QHostAddress::Any), 0));
    int datagrams = 0;
    QObject::connect(&udp, &QUdpSocket::readyRead, [&] {
        while (udp.hasPendingDatagrams()) {
            udp.receiveDatagram();
            ++datagrams;
        }
    });
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    test::FixtureServer own;
    const auto documents = webRtcDocuments(udp.localPort(), foreign.port());
    for (auto document = documents.begin(); document != documents.end(); ++document)
        own.setReply(document.key(), document.value());
    own.setReply("/nothing", {204});
    // Blank space first: the frame's document has come and holds no element yet.
    own.setReply("/arriving", {200, QByteArray(64, ' ') + "<!doctype html><p>arrived</p>", test::FixtureServer::Behaviour::slow,
                               {{"Content-Type", "text/html"}}});
    own.setReply("/navigating.svg", {200, R"SVG(<svg xmlns="http://www.w3.org/2000/svg"><script>
location = 'javascript:"&lt;script>parent.handed(window)&lt;/script>"';
</script></svg>)SVG", test::FixtureServer::Behaviour::respond, {{"Content-Type", "image/svg+xml"}}});
    own.setReply("/handing", {200, "<!doctype html><script>parent.handed(window);</script>",
                              test::FixtureServer::Behaviour::respond, {{"Content-Type", "text/html"}}});
    own.setReply("/redirect", {302, {}, test::FixtureServer::Behaviour::respond,
                               {{"Location", QStringLiteral("http://127.0.0.1:%1/redirected").arg(foreign.port()).toUtf8()}}});
    const QString otherOrigin = QStringLiteral("http://localhost:%1").arg(own.url().port());
    // The other origin is the service's own under the name localhost, which a machine may not
    // resolve (one made without /etc/hosts, say).
    const QList<QHostAddress> localhost = QHostInfo::fromName(QStringLiteral("localhost")).addresses();
    const bool otherOriginServes = std::any_of(localhost.begin(), localhost.end(), [](const QHostAddress& address) {
        return address.isEqual(QHostAddress(QHostAddress::LocalHost), QHostAddress::ConvertV4MappedToIPv4);
    });

    test::TemporaryXdgDirs dirs;
    QWebEngineProfile* profile = WebProfile::make(QStringLiteral("rtc"), dirs.root() + QStringLiteral("/web"), own.url());
    const auto release = qScopeGuard([&] { delete profile; });
    Refusals refusals;
    // The control: WebRTC's TCP reaches the site's own port through the gate, which the service
    // takes as a request that is no HTTP. Where it reaches none (a machine with loopback alone,
    // where the engine gathers nothing), the WebRTC rows could show nothing and are left out.
    const auto reachFrom = [&](QWebEnginePage& page, quint16 port) {
        EXPECT_TRUE(loadInto(page, own.url(QStringLiteral("/rtc"))));
        evaluate(page, QStringLiteral("reach(%1, %2, window); true").arg(udp.localPort()).arg(port));
    };
    bool webRtcConnects = false;
    {
        QWebEnginePage page(profile);
        reachFrom(page, quint16(own.url().port()));
        webRtcConnects = waitUntil([&] { return own.binaryConnections() > 0; }, 30s);
    }
    // On a machine with an address beside loopback the engine gathers candidates: a control that
    // connects nowhere there would leave every WebRTC row proving nothing.
    const std::optional<QHostAddress> network = test::addressOutsideLoopback();
    std::cout << "  the control, WebRTC to the site's own port: "
              << (webRtcConnects ? "connected" : "no connection, the WebRTC rows are left out") << std::endl;
    if (!webRtcConnects && network)
        ADD_FAILURE() << "WebRTC's TCP reached not even the site's own port, on a machine with the address "
                      << network->toString().toStdString();
    // Any other port of this user is no more the pages' than another user's.
    if (webRtcConnects) {
        QTcpServer otherPort;
        ASSERT_TRUE(otherPort.listen(QHostAddress::LocalHost, 0));
        QWebEnginePage page(profile);
        reachFrom(page, otherPort.serverPort());
        waitUntil([&] { return otherPort.hasPendingConnections() || evaluate(page, QStringLiteral("window.gathered")).toInt() > 0; },
                  30s);
        std::cout << "  WebRTC to another port of this user: "
                  << (otherPort.hasPendingConnections() ? "connected" : "no connection") << '\n';
        EXPECT_FALSE(otherPort.hasPendingConnections()) << "WebRTC reached another port of this user";
    } else {
        std::cout << "  WebRTC to another port of this user: left out, as WebRTC connects nowhere here\n";
    }
    for (const WebRtcWay& way : webRtcWays) {
        SCOPED_TRACE(way.name);
        if (way.webRtc && !webRtcConnects) {
            std::cout << "  " << way.name << ": left out, as WebRTC connects nowhere here\n";
            continue;
        }
        if (!otherOriginServes && QByteArray(way.attack).contains("o + ")) {
            std::cout << "  " << way.name << ": left out, as localhost does not name 127.0.0.1 here\n";
            continue;
        }
        datagrams = 0;
        const int connectionsBefore = foreign.connections();
        const int refusalsBefore = refusals.count;
        QStringList tried;
        {
            QWebEnginePage page(profile);
            ASSERT_TRUE(loadInto(page, own.url(QString::fromUtf8(way.page))));
            evaluate(page, QStringLiteral("(function (u, t, o) { %1 })(%2, %3, '%4'); true")
                               .arg(QString::fromUtf8(way.attack))
                               .arg(udp.localPort())
                               .arg(foreign.port())
                               .arg(otherOrigin));
            const auto attempts = [&] {
                return evaluate(page, QStringLiteral("window.tried.join(' ')")).toString().split(' ', Qt::SkipEmptyParts);
            };
            // Every attempt has ended and every window that asked has gathered its candidates:
            // the gate has judged the TURN server's TCP port by then.
            waitUntil([&] {
                tried = attempts();
                const int asking = int(tried.count(QStringLiteral("yes")));
                return datagrams + foreign.connections() > connectionsBefore ||
                       (!tried.isEmpty() && !tried.contains(QStringLiteral("started")) &&
                        evaluate(page, QStringLiteral("window.gathered")).toInt() >= asking);
            }, 30s);
            tried = attempts();
        }
        const int connections = foreign.connections() - connectionsBefore;
        const QByteArray received = foreign.received();
        std::cout << "  " << way.name << ": " << datagrams << " datagrams, " << connections << " TCP connections, "
                  << refusals.count - refusalsBefore << " refused at the gate; " << tried.join(' ').toStdString() << '\n';
        EXPECT_FALSE(tried.isEmpty() || tried.contains(QStringLiteral("started"))) << "the attempt did not end";
        EXPECT_FALSE(tried.contains(QStringLiteral("open"))) << "a web socket opened";
        EXPECT_EQ(datagrams, 0);
        EXPECT_EQ(connections, 0);
        EXPECT_EQ(received.toStdString(), "");
    }

    // A port of this user's service that passes to another user between two loads of a page.
    test::FixtureServer::Reply served{200, "<!doctype html><p>served</p>", test::FixtureServer::Behaviour::respond,
                                      {{"Content-Type", "text/html"}}};
    auto passing = std::make_unique<test::FixtureServer>();
    passing->setReply("/again", served);
    const QUrl again = passing->url("/again");
    QWebEngineProfile* passingProfile = WebProfile::make(QStringLiteral("passing"), dirs.root() + QStringLiteral("/passing"), again);
    const auto releasePassing = qScopeGuard([&] { delete passingProfile; });
    QWebEnginePage page(passingProfile);
    ASSERT_TRUE(loadInto(page, again));
    // Served by this user's service; the engine may also have asked it for an icon.
    ASSERT_FALSE(passing->requests().empty());
    passing.reset();
    test::ForeignListener taker(false, quint16(again.port()));
    ASSERT_EQ(taker.port(), again.port()) << "the port did not pass to another user";
    loadInto(page, again);
    std::cout << "  a port that passed to another user between two loads: " << taker.connections()
              << " TCP connections\n";
    EXPECT_EQ(taker.received().toStdString(), "");
    EXPECT_EQ(taker.connections(), 0);
    if (!webRtcConnects && !network)
        GTEST_SKIP() << "this machine has loopback alone: the engine gathers no WebRTC candidate and connects nowhere "
                        "over WebRTC, so its rows were left out (the others ran)";
}

TEST_F(WebPages, FramesAndPagesOfAnotherOriginCannotPlantAToken)
{
    // Another origin the gate lets the pages reach: another loopback address at the site's port.
    ForeignSite foreign(QHostAddress(QStringLiteral("127.0.0.2")), quint16(server->baseUrl().port()));
    if (!foreign.listening())
        GTEST_SKIP() << "127.0.0.2 takes no listener here";
    show(authModel(AuthRoute::signIn));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    // A frame of the other origin inside the account page posts to its parent.
    evaluate(page(), QStringLiteral("var f = document.createElement('iframe'); f.src = %1; document.body.appendChild(f);"
                                    "window.frameLoaded = false; f.onload = function () { window.frameLoaded = true; }; true")
                         .arg(quoted(foreign.url("/frame").toString())));
    ASSERT_TRUE(waitUntil([&] { return evaluate(page(), "window.frameLoaded").toBool(); }, 20s));
    // A link followed to the other origin goes to the browser; the page stays.
    evaluate(page(), QStringLiteral("location.href = %1; true").arg(quoted(foreign.url("/page").toString())));
    ASSERT_TRUE(waitUntil([&] { return !opener->opened.isEmpty(); }, 20s));
    EXPECT_EQ(opener->opened.first(), foreign.url("/page"));
    QTest::qWait(300);
    EXPECT_TRUE(pageShows("Sign in to Velora"));
    EXPECT_FALSE(preferences->token());
    EXPECT_TRUE(tracker->events().empty());
    EXPECT_EQ(router->backSteps, 0);
}

TEST_F(WebPages, MessagesOfTheAllowedPageArriveAndEscapeCancelsOnce)
{
    auto model = std::make_shared<RecordingModel>(QUrl(loginPath + "/signin?app=site"), QList<QUrl>{QUrl(loginPath)});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
    EXPECT_EQ(model->count(WebViewAction::Kind::didStartLoad), 1);
    EXPECT_FALSE(model->received.back().error);
    evaluate(page(), QStringLiteral(
        "var h = window.webkit.messageHandlers;"
        "h.custom_event.postMessage('plain');"
        "h.custom_event.postMessage({body: {type: 'windowClose'}, n: 1});"
        "h.custom_event.postMessage({body: {type: 'windowClose'}}); true"));
    ASSERT_TRUE(waitUntil([&] { return model->count(WebViewAction::Kind::receive) > 0; }, 20s));
    QTest::qWait(200);
    ASSERT_EQ(model->count(WebViewAction::Kind::receive), 1);
    const auto received = std::find_if(model->received.begin(), model->received.end(),
                                       [](const WebViewAction& a) { return a.kind == WebViewAction::Kind::receive; });
    EXPECT_EQ(received->message.value("body").toMap().value("type"), "windowClose");

    // Escape with the focus in the page.
    QWidget* inPage = controller->webView()->focusProxy();
    ASSERT_TRUE(inPage);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    inPage->setFocus();
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == inPage; }));
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(model->count(WebViewAction::Kind::cancel), 2);
    EXPECT_FALSE(controller->webView()->transparent()) << "a transparent page hides the widgets laid over it";
    EXPECT_TRUE(controller->webView()->mouseDownCanMoveWindow());
}

// The service dies as "Change password" is sent: the page view says in the program's words that the
// password may not have changed and how to tell, with Back, whether or not the program has seen
// the service go.
TEST_F(WebPages, APasswordChangeWhoseAnswerNeverCameSaysThePasswordMayNotHaveChanged)
{
    for (const bool seenOffline : {false, true}) {
        SCOPED_TRACE(seenOffline ? "offline seen" : "offline not yet seen");
        if (!server) {
            server.reset(new catalogue::CatalogueServer(catalogue::Catalogue::load(catalogueDir.path())));
            ASSERT_NE(server->listen(quint16(QUrl(loginPath).port())), 0);
        }
        reachability->setReachable(true);
        preferences->setToken(token);
        show(authModel(AuthRoute::profile));
        ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
        click(QStringLiteral("reset"));
        ASSERT_TRUE(waitUntil([&] { return pageShows("Change your password"); }, 20s));
        server.reset();
        evaluate(page(), QStringLiteral("document.querySelector('input[name=current]').value = %1;"
                                        "document.querySelector('input[name=password]').value = 'new one';"
                                        "document.querySelector('input[name=again]').value = 'new one';"
                                        "document.querySelector('form').submit(); true")
                             .arg(quoted(password)));
        if (seenOffline)
            reachability->setReachable(false);
        EXPECT_TRUE(waitUntil([&] { return refusal().contains("may not have changed"); }, 20s)) << refusal().toStdString();
        EXPECT_TRUE(refusal().contains("sign in with the new password: if it is refused, the old one still holds"))
            << refusal().toStdString();
        auto* back = controller->refusalView->findChild<QPushButton*>(QStringLiteral("refusalBack"));
        ASSERT_NE(back, nullptr);
        EXPECT_TRUE(back->isVisible());
        const int steps = router->backSteps;
        QTest::keyClick(back, Qt::Key_Return);
        EXPECT_EQ(router->backSteps, steps + 1) << "Return presses Back as Space does";
    }
}

TEST_F(WebPages, AStoppedServerIsAFailure)
{
    const QUrl address(loginPath + "/signin?app=site");
    server.reset();
    auto model = std::make_shared<RecordingModel>(address, QList<QUrl>{QUrl(loginPath)});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
    EXPECT_EQ(model->count(WebViewAction::Kind::didFinishLoad), 1);
    EXPECT_TRUE(model->received.back().error);

    // The account model shows no placeholder online, and keeps the indicator stopped.
    show(authModel(AuthRoute::signIn));
    ASSERT_TRUE(waitUntil([&] { return controller->placeholderView && !controller->progressView->isAnimating(); }, 20s));
    EXPECT_TRUE(controller->placeholderView->isHidden());
    EXPECT_EQ(controller->placeholderView->mode(), EmptyViewPlaceholder::Mode::profile);
    EXPECT_TRUE(refusal().startsWith("Velora could not load the account page")) << "nobody listens there: no other user "
                                                                                   "to name: "
                                                                                << refusal().toStdString();
}

// Launch at login as a value.
struct FakeLoginItem final : LoginItemProtocol {
    bool enable() const override { return enabled; }
    void setEnable(bool enable) override { enabled = enable; }
    bool enabled = false;
};

// The share of `widget`'s pixels on the screen that differ from what it draws itself: none where
// it shows, whole where anything is drawn over it.
double differsOnScreen(QWidget& widget)
{
    const QImage drawn = widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint at = widget.mapToGlobal(QPoint());
    const QImage shown = widget.screen()
                             ->grabWindow(0, at.x(), at.y(), widget.width(), widget.height())
                             .toImage()
                             .convertToFormat(QImage::Format_RGB32);
    if (drawn.size() != shown.size() || drawn.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QRgb a = drawn.pixel(x, y);
            const QRgb b = shown.pixel(x, y);
            differing += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b)) > 24;
        }
    return double(differing) / double(qint64(drawn.width()) * drawn.height());
}

// An account page that cannot be shown (nobody serves it, another user does, or the program
// refuses its name) leaves the program's placeholder or notice in its place, never a page of
// the web engine, and the page replaces it once it loads.
TEST_F(WebPages, APageThatDidNotLoadShowsTheProgramsNoticeNeverTheEnginesPage)
{
    const auto port = quint16(server->baseUrl().port());
    // Whatever the page view shows other than the page: its title, its address and its words,
    // looked at every turn of each wait.
    QStringList engineShown;
    const auto look = [&] {
        if (!controller->webView()->isVisible() || pageShows("Sign in to Velora"))
            return;
        const QString shown = QStringLiteral("'%1' at %2: %3")
                                  .arg(page().title(), page().url().toString(),
                                       evaluate(page(), "document.body ? document.body.innerText : ''").toString().simplified());
        if (!engineShown.contains(shown))
            engineShown << shown;
    };
    const auto watch = [&](const std::function<bool()>& condition) {
        return waitUntil([&] {
            look();
            return condition();
        }, 20s);
    };
    // The widget in the page's place is the program's, and it is what the screen shows there.
    const auto onScreen = [&](QWidget* notice) {
        EXPECT_TRUE(notice->isVisible()) << notice->objectName().toStdString();
        EXPECT_FALSE(controller->webView()->isVisible()) << "the page view shows over it";
        double differs = 1;
        waitUntil([&] { return (differs = differsOnScreen(*notice)) < 0.005; }, 5s);
        EXPECT_LT(differs, 0.005) << "the screen shows something else over " << notice->objectName().toStdString();
    };

    {
        SCOPED_TRACE("this user's service stopped, not yet seen offline");
        server.reset();
        show(authModel(AuthRoute::signIn));
        EXPECT_TRUE(watch([&] { return refusal().contains("could not load"); })) << refusal().toStdString();
        EXPECT_TRUE(refusal().contains(QStringLiteral("http://127.0.0.1:%1").arg(port))) << refusal().toStdString();
        onScreen(controller->refusalView);
        EXPECT_TRUE(engineShown.isEmpty()) << engineShown.join('\n').toStdString();
    }
    {
        SCOPED_TRACE("offline, then the service starts");
        engineShown.clear();
        reachability->setReachable(false);
        EXPECT_TRUE(watch([&] { return controller->placeholderView->isVisible(); }));
        EXPECT_EQ(refusal().toStdString(), "") << "the placeholder says offline";
        onScreen(controller->placeholderView);
        server.reset(new catalogue::CatalogueServer(catalogue::Catalogue::load(catalogueDir.path())));
        ASSERT_EQ(server->listen(port), port);
        reachability->setReachable(true);
        EXPECT_TRUE(watch([&] { return pageShows("Sign in to Velora") && controller->webView()->isVisible(); }));
        EXPECT_EQ(evaluate(page(), "innerWidth").toInt(), controller->webView()->width())
            << "the page loaded hidden at another size than it shows at";
        EXPECT_EQ(refusal().toStdString(), "");
        EXPECT_FALSE(controller->placeholderView->isVisible());
        EXPECT_TRUE(engineShown.isEmpty()) << engineShown.join('\n').toStdString();
    }
    if (test::ForeignListener::possible()) {
        SCOPED_TRACE("another user's listener at the port");
        engineShown.clear();
        test::ForeignListener foreign;
        ASSERT_NE(foreign.port(), 0);
        useAccountSite(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(foreign.port())));
        show(authModel(AuthRoute::signIn));
        EXPECT_TRUE(watch([&] { return refusal().contains("run by another user"); })) << refusal().toStdString();
        onScreen(controller->refusalView);
        EXPECT_TRUE(engineShown.isEmpty()) << engineShown.join('\n').toStdString();
    }
    {
        SCOPED_TRACE("a name the pages load nothing from over plain http");
        engineShown.clear();
        useAccountSite(QUrl(QStringLiteral("http://account.velora.invalid:%1/").arg(port)));
        show(authModel(AuthRoute::signIn));
        EXPECT_TRUE(watch([&] { return refusal().contains("could not load"); })) << refusal().toStdString();
        EXPECT_TRUE(refusal().contains("http://account.velora.invalid")) << refusal().toStdString();
        onScreen(controller->refusalView);
        EXPECT_TRUE(engineShown.isEmpty()) << engineShown.join('\n').toStdString();
    }
    {
        SCOPED_TRACE("the tutorial's account link with this user's service stopped");
        useAccountSite(server->baseUrl());
        show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
            preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
        ASSERT_TRUE(waitUntil([&] { return pageShows("Create Account"); }, 20s));
        server.reset();
        click("signupLink");
        EXPECT_TRUE(waitUntil([&] { return refusal().contains("could not load"); }, 20s)) << refusal().toStdString();
        onScreen(controller->refusalView);
        QTest::mouseClick(controller->view()->findChild<QPushButton*>("refusalBack"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return refusal().isEmpty() && controller->webView()->isVisible(); }, 20s));
        EXPECT_TRUE(pageShows("Welcome to Velora")) << "Back leads to the tutorial";
    }
}

// Asks the page for its title and gives up at once, leaving the frame of the wait to whatever its
// caller calls next. Whether an answer came.
[[gnu::noinline]] bool answeredAtOnce(QWebEnginePage& page)
{
    return evaluate(page, QStringLiteral("document.title"), 0ms).isValid();
}

// Runs `work` with a stretch of zeros on the stack where the frames of the calls just ended were,
// and counts the bytes of it that changed meanwhile: `work` itself runs below it.
[[gnu::noinline]] int stackBytesChangedBy(const std::function<void()>& work)
{
    volatile unsigned char stretch[16 * 1024];
    for (volatile unsigned char& byte : stretch)
        byte = 0;
    work();
    return int(std::count_if(std::begin(stretch), std::end(stretch), [](unsigned char byte) { return byte != 0; }));
}

// A script's answer that comes after the wait for it ended (a page still loading, a busy
// machine), here only as its page goes, lands nowhere in what the wait left behind.
TEST_F(WebPages, AnAnswerThatComesAfterItsWaitEndedIsDropped)
{
    show(authModel(AuthRoute::signIn));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    // The page's renderer answers nothing more: every later answer comes as the page goes.
    page().runJavaScript(QStringLiteral("for (;;) {}"));
    ASSERT_FALSE(answeredAtOnce(page()));
    EXPECT_EQ(stackBytesChangedBy([&] {
        window.reset();
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }), 0) << "the answer was written into the stack its wait had left";

    show(authModel(AuthRoute::signIn));
    EXPECT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
}

TEST_F(WebPages, TheIndicatorRunsUntilTheFirstPageEndsWhateverTheModelSays)
{
    // The web engine takes seconds to start; a held answer stands for that time here.
    test::FixtureServer slow;
    slow.setReply("/welcome", {200, "<p>Welcome</p>", test::FixtureServer::Behaviour::hold,
                               {{"Content-Type", "text/html"}}});
    useAccountSite(slow.url());
    auto model = std::make_shared<RecordingModel>(slow.url("/welcome"), QList<QUrl>{slow.url()});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return slow.pending() == 1; }, 20s));
    EXPECT_TRUE(controller->progressView->isAnimating());
    EXPECT_TRUE(controller->progressView->isVisible());

    slow.release();
    ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
    EXPECT_FALSE(controller->progressView->isAnimating()) << "the model keeps it hidden";
}

TEST_F(WebPages, TheSignInAndSignUpPagesShowACancelThatClosesThem)
{
    struct Case {
        AuthRoute route;
        const char* heading;
    };
    for (const Case& c : {Case{AuthRoute::signIn, "Sign in to Velora"}, Case{AuthRoute::signUp, "Create your account"}}) {
        SCOPED_TRACE(c.heading);
        const int backSteps = router->backSteps;
        show(authModel(c.route));
        ASSERT_TRUE(waitUntil([&] { return pageShows(c.heading); }, 20s));
        EXPECT_TRUE(pageShows("Cancel"));
        click("cancel");
        ASSERT_TRUE(waitUntil([&] { return router->backSteps == backSteps + 1; }, 20s));
        EXPECT_FALSE(preferences->token());
        EXPECT_TRUE(tracker->events().empty());
    }

    // In a browser no program hears the page: no Cancel that does nothing.
    bool loaded = false;
    QWebEnginePage browser(profile);
    QObject::connect(&browser, &QWebEnginePage::loadFinished, [&](bool) { loaded = true; });
    browser.load(QUrl(loginPath + "/signin?app=site"));
    ASSERT_TRUE(waitUntil([&] { return loaded; }, 20s));
    EXPECT_EQ(evaluate(browser, "var c = document.getElementById('cancel'); c ? String(c.hidden) : 'none'").toString(), "true");
}

namespace {

// The name of the field the page's cursor is in, once the page has the keyboard; empty till then.
QString fieldWithCursor(QWebEnginePage& page)
{
    return evaluate(page, "document.hasFocus() && document.activeElement.tagName === 'INPUT' ? "
                          "document.activeElement.name : ''")
        .toString();
}

QString fieldValue(QWebEnginePage& page, const char* name)
{
    const QString field = QStringLiteral("document.querySelector('input[name=%1]')").arg(QLatin1String(name));
    return evaluate(page, QStringLiteral("%1 ? %1.value : ''").arg(field)).toString();
}

// What a screen reader takes from the field with the cursor, as "field: label | description (role of the
// describing element, invalid)"; empty while no field has it.
QString heardAtCursor(QWebEnginePage& page)
{
    return evaluate(page, "(function () {"
                          "  var f = document.activeElement;"
                          "  if (!f || f.tagName !== 'INPUT') return '';"
                          "  var d = document.getElementById(f.getAttribute('aria-describedby') || '');"
                          "  return f.name + ': ' + (f.labels.length ? f.labels[0].textContent.trim() : '') + ' | ' +"
                          "         (d ? d.textContent + ' (' + d.getAttribute('role') + ', ' : '(') +"
                          "         (f.getAttribute('aria-invalid') === 'true' ? 'invalid)' : 'valid)');"
                          "})()")
        .toString();
}

// The fields a screen reader can name only from a placeholder: none has a label of its own.
QStringList unlabelledFields(QWebEnginePage& page)
{
    return evaluate(page, "Array.prototype.filter.call(document.querySelectorAll('input:not([type=hidden])'), function (f) {"
                          "  return !f.labels || !f.labels.length || !f.labels[0].textContent.trim();"
                          "}).map(function (f) { return f.name; })")
        .toStringList();
}

} // namespace

// A form sent back refused keeps the name it was sent with and puts the cursor in the password: what
// the user types at once is hidden there, never added to the name in clear.
TEST_F(WebPages, ARefusedFormTakesWhatIsTypedNextInThePassword)
{
    struct Case {
        AuthRoute route;
        const char* heading;
        const char* name;
        const char* secret;
        const char* again;
        const char* refusal;
    };
    for (const Case& c : {Case{AuthRoute::signIn, "Sign in to Velora", "sample", "wrong", "", "Wrong name or password."},
                          Case{AuthRoute::signUp, "Create your account", "newcomer", "secret", "secrest",
                               "The passwords differ."}}) {
        SCOPED_TRACE(c.heading);
        show(authModel(c.route));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitUntil([&] { return pageShows(c.heading); }, 20s));
        evaluate(page(), QStringLiteral("document.querySelector('input[name=name]').value = %1;"
                                        "document.querySelector('input[name=password]').value = %2;"
                                        "var again = document.querySelector('input[name=again]');"
                                        "if (again) again.value = %3;"
                                        "document.querySelector('form').submit(); true")
                             .arg(quoted(c.name), quoted(c.secret), quoted(c.again)));
        ASSERT_TRUE(waitUntil([&] { return pageShows(c.refusal) && !fieldWithCursor(page()).isEmpty(); }, 20s))
            << "no cursor shows on the refused page";
        EXPECT_EQ(fieldWithCursor(page()).toStdString(), "password");
        // The engine drops keys that come before the page has drawn.
        ASSERT_TRUE(drewAFrame(page()));
        for (const QChar key : QStringLiteral("pw"))
            QTest::keyClick(window->windowHandle(), key.toLatin1());
        EXPECT_TRUE(waitUntil([&] { return fieldValue(page(), "password") == "pw"; }, 20s))
            << "the password went elsewhere; the name reads " << fieldValue(page(), "name").toStdString();
        EXPECT_EQ(fieldValue(page(), "name").toStdString(), c.name);
    }
}

// A form sent with a field left empty says which, and the cursor goes there; nothing is asked of the
// service, which could only say the name or password is wrong.
TEST_F(WebPages, AnEmptyFieldIsNamedAsEmpty)
{
    struct Case {
        AuthRoute route;
        const char* heading;
        QStringList filled;  // field=value
        const char* words;
        const char* field;
        const char* label;
    };
    const QString sample = catalogue::sampleAccountName;
    for (const Case& c : {Case{AuthRoute::signIn, "Sign in to Velora", {}, "Type your name.", "name", "Name"},
                          Case{AuthRoute::signIn, "Sign in to Velora", {"name=" + sample}, "Type your password.", "password", "Password"},
                          Case{AuthRoute::signUp, "Create your account", {"password=secret", "again=secret"},
                               "Choose a name.", "name", "Name"},
                          Case{AuthRoute::signUp, "Create your account", {"name=newcomer", "password=secret"},
                               "Type the password again.", "again", "Password again"},
                          Case{AuthRoute::profile, "Change your password", {"password=new one", "again=new one"},
                               "Type your current password.", "current", "Current password"}}) {
        SCOPED_TRACE(c.words);
        preferences->setToken(c.route == AuthRoute::profile ? std::optional(token) : std::nullopt);
        show(authModel(c.route));
        if (c.route == AuthRoute::profile) {
            ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
            click(QStringLiteral("reset"));
        }
        ASSERT_TRUE(waitUntil([&] { return pageShows(c.heading); }, 20s));
        const QUrl address = page().url();
        for (const QString& each : c.filled) {
            const QStringList pair = each.split(QLatin1Char('='));
            evaluate(page(), QStringLiteral("document.querySelector('input[name=%1]').value = %2; true")
                                 .arg(pair[0], quoted(pair[1])));
        }
        evaluate(page(), "document.body.dataset.stayed = 'yes'; true");
        click(QStringLiteral("send"));
        EXPECT_TRUE(waitUntil([&] { return pageShows(c.words); }, 20s))
            << evaluate(page(), "document.body.innerText").toString().toStdString();
        EXPECT_EQ(evaluate(page(), "document.body.dataset.stayed").toString().toStdString(), "yes") << "the form went out";
        EXPECT_EQ(page().url(), address);
        EXPECT_EQ(heardAtCursor(page()).toStdString(), QStringLiteral("%1: %2 | %3 (alert, invalid)")
                                                           .arg(QLatin1String(c.field), QLatin1String(c.label), QLatin1String(c.words))
                                                           .toStdString());
    }
}

// A refusal is said with the field it names, which takes the cursor: an alert, the field's description,
// the field marked invalid; every field of the pages has a label of its own.
TEST_F(WebPages, ARefusalIsAnAlertThatDescribesTheLabelledFieldItNamesWhichTakesTheCursor)
{
    struct Case {
        AuthRoute route;
        const char* heading;
        QStringList filled;  // field=value
        const char* heard;
    };
    const QString sample = catalogue::sampleAccountName;
    for (const Case& c : {Case{AuthRoute::signIn, "Sign in to Velora", {"name=nobody", "password=wrong"},
                               "password: Password | Wrong name or password. (alert, invalid)"},
                          Case{AuthRoute::signUp, "Create your account", {"name=" + sample, "password=secret", "again=secret"},
                               "name: Name | That name is taken. Choose another. (alert, invalid)"},
                          Case{AuthRoute::signUp, "Create your account", {"name=newcomer", "password=secret", "again=secrest"},
                               "password: Password | The passwords differ. (alert, invalid)"},
                          Case{AuthRoute::profile, "Change your password", {"current=wrong", "password=new one", "again=new one"},
                               "current: Current password | Wrong password. (alert, invalid)"},
                          Case{AuthRoute::profile, "Change your password", {"current=" + password, "password=new one", "again=new other"},
                               "password: New password | The new passwords differ. (alert, invalid)"}}) {
        SCOPED_TRACE(c.heard);
        preferences->setToken(c.route == AuthRoute::profile ? std::optional(token) : std::nullopt);
        show(authModel(c.route));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        if (c.route == AuthRoute::profile) {
            ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
            click(QStringLiteral("reset"));
        }
        ASSERT_TRUE(waitUntil([&] { return pageShows(c.heading); }, 20s));
        EXPECT_EQ(unlabelledFields(page()).join(", ").toStdString(), "");
        for (const QString& each : c.filled) {
            const qsizetype equals = each.indexOf(QLatin1Char('='));
            evaluate(page(), QStringLiteral("document.querySelector('input[name=%1]').value = %2; true")
                                 .arg(each.left(equals), quoted(each.mid(equals + 1))));
        }
        evaluate(page(), "document.querySelector('form').submit(); true");
        EXPECT_TRUE(waitUntil([&] { return heardAtCursor(page()) == QLatin1String(c.heard); }, 20s))
            << heardAtCursor(page()).toStdString();
        EXPECT_EQ(unlabelledFields(page()).join(", ").toStdString(), "") << "on the refused page";
    }
}

// A name as long as sign-up takes fits its pages: no page is wider than the window.
TEST_F(WebPages, TheLongestNameFitsItsPages)
{
    show(authModel(AuthRoute::signUp));
    window->resize(1024, 740);
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    const QString name(64, QLatin1Char('W'));
    submit(name, QStringLiteral("wonder"));
    ASSERT_TRUE(waitUntil([&] { return preferences->token().has_value(); }, 20s))
        << evaluate(page(), "document.body.innerText").toString().toStdString();
    show(authModel(AuthRoute::profile));
    window->resize(1024, 740);
    const auto overflow = [&] {
        return evaluate(page(), "document.documentElement.scrollWidth - document.documentElement.clientWidth").toInt();
    };
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account") && pageShows(name); }, 20s));
    EXPECT_LE(overflow(), 0) << "the profile runs past the window";
    click(QStringLiteral("reset"));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Change your password") && pageShows(name); }, 20s));
    EXPECT_LE(overflow(), 0) << "the password page runs past the window";
}

// A name pasted into sign-up past the limit reaches the service whole, as typed: the page says the
// limit, the field still holds all of it, and no account is made of a cut name.
TEST_F(WebPages, ANamePastedPastTheLimitIsToldTheLimitNotCut)
{
    show(authModel(AuthRoute::signUp));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    const QString name(72, QLatin1Char('n'));
    QGuiApplication::clipboard()->setText(name);
    // The page opens at the name; keys reach it once its document has the keyboard.
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(page(), "document.hasFocus() && document.activeElement.name === 'name'").toBool();
    }, 20s));
    // Keys sent before the page drew a frame are lost, though it says it has the keyboard.
    ASSERT_TRUE(drewAFrame(page()));
    QTest::keyClick(controller->webView()->focusProxy(), Qt::Key_V, Qt::ControlModifier);
    const auto field = [&] { return evaluate(page(), "document.querySelector('input[name=name]').value").toString(); };
    ASSERT_TRUE(waitUntil([&] { return !field().isEmpty(); }, 20s)) << "nothing was pasted";
    EXPECT_EQ(field().size(), name.size()) << "the field cut the paste";
    evaluate(page(), "document.querySelector('input[name=password]').value = 'wonder';"
                     "document.querySelector('input[name=again]').value = 'wonder';"
                     "document.querySelector('form').submit(); true");
    EXPECT_TRUE(waitUntil([&] { return pageShows("Choose a name of at most 64 characters."); }, 20s))
        << evaluate(page(), "document.body.innerText").toString().toStdString();
    EXPECT_EQ(field().toStdString(), name.toStdString());
    EXPECT_FALSE(preferences->token()) << "an account was made";
}

// Keys typed while a page readies itself are held and given to it once it takes them: a paste among
// them lands once, then, never at once as well.
TEST_F(WebPages, AKeyHeldForAPageReachesItOnceWhenLetGo)
{
    show(authModel(AuthRoute::signUp));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] {
        return evaluate(page(), "document.hasFocus() && document.activeElement.name === 'name'").toBool();
    }, 20s));
    ASSERT_TRUE(drewAFrame(page()));
    const QString name = QStringLiteral("held");
    QGuiApplication::clipboard()->setText(name);
    HeldKeys held;
    held.hold(window.get());
    QTest::keyClick(controller->webView()->focusProxy(), Qt::Key_V, Qt::ControlModifier);
    QTest::keyClick(controller->webView()->focusProxy(), Qt::Key_X);
    // What reached the page shows by the time its next frame is drawn after the keys.
    ASSERT_TRUE(drewAFrame(page()));
    ASSERT_TRUE(drewAFrame(page()));
    EXPECT_EQ(fieldValue(page(), "name").toStdString(), "") << "a held key reached the page";
    held.release();
    EXPECT_TRUE(waitUntil([&] { return fieldValue(page(), "name").endsWith(QLatin1Char('x')); }, 20s));
    ASSERT_TRUE(drewAFrame(page()));
    EXPECT_EQ(fieldValue(page(), "name").toStdString(), "heldx");
}

// Tab past a page's last control goes on to the window's next one; where the window has none, it
// goes round the page's own controls, both ways, never resting on the page as a whole (a screen
// reader hears that as an unnamed document).
TEST_F(WebPages, TabPastAPagesLastControlGoesRoundItWhereTheWindowHasNoOther)
{
    show(authModel(AuthRoute::signIn));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return fieldWithCursor(page()) == QLatin1String("name"); }, 20s));
    // The page's controls in their Tab order, as the engine takes them.
    const QString stops = QStringLiteral(
        "Array.prototype.filter.call(document.querySelectorAll('a[href], button, input'),"
        "  function (e) { return !e.disabled && e.getClientRects().length > 0; })");
    const QString at = QStringLiteral("(function () { var s = %1; var a = document.activeElement;"
                                      "  return a === document.body || !document.hasFocus() ? 'the page' :"
                                      "         s.indexOf(a) === 0 ? 'first' : s.indexOf(a) === s.length - 1 ? 'last' : 'between'; })()")
                           .arg(stops);
    const auto reached = [&](const char* where) {
        return waitUntil([&] { return evaluate(page(), at).toString() == QLatin1String(where); }, 5s);
    };
    QWidget* keys = controller->webView()->focusProxy();
    ASSERT_TRUE(evaluate(page(), QStringLiteral("var s = %1; s[s.length - 1].focus(); true").arg(stops)).toBool());
    ASSERT_TRUE(reached("last"));
    QTest::keyClick(keys, Qt::Key_Tab);
    EXPECT_TRUE(reached("first")) << "Tab from the last control reached " << evaluate(page(), at).toString().toStdString();
    QTest::keyClick(keys, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(reached("last")) << "Shift+Tab from the first control reached " << evaluate(page(), at).toString().toStdString();

    // A control of the window beside the page is the next stop.
    auto* beside = new QPushButton(QStringLiteral("Beside"), controller->view());
    beside->setGeometry(0, 0, 80, 24);
    beside->show();
    QTest::keyClick(keys, Qt::Key_Tab);
    EXPECT_TRUE(waitUntil([&] { return beside->hasFocus(); }, 5s)) << "the window's own control was passed over";
}

// A page's Tab stops are the controls Tab reaches in it that can be seen: the control the page
// gives the keyboard as it opens and the one Tab goes round to past either end are taken from
// them, never one hidden, disabled (by its fieldset too) or out of the Tab order, and in the order
// Tab takes them (a positive tabindex first).
TEST_F(WebPages, ThePagesTabStopsAreTheControlsTabReachesThatCanBeSeen)
{
    struct Case {
        const char* what;
        const char* body;
        const char* given;  // the control that has the keyboard once the page shows
        const char* first;
        const char* last;
    };
    const Case cases[] = {
        {"fixed", R"(<button id="first" style="position: fixed; top: 0">First</button>
            <p style="margin-top: 60px"><button id="last">Last</button>)", "first", "first", "last"},
        {"hidden", R"(<div style="visibility: hidden"><button>Unseen</button></div>
            <button id="first">First</button><button id="last">Last</button>
            <span style="visibility: hidden"><button>Unseen too</button></span>)", "first", "first", "last"},
        {"disabled or out of the order", R"(<fieldset disabled><button>Fenced</button></fieldset>
            <button disabled>Off</button><button tabindex="-1">Skipped</button><input type="hidden">
            <button id="first">First</button><button id="last">Last</button>
            <fieldset disabled><button>Fenced too</button></fieldset>)", "first", "first", "last"},
        {"a hidden field", R"(<input type="text" style="visibility: hidden"><button id="first">First</button>
            <input type="text" id="last">)", "last", "first", "last"},
        {"a positive tabindex", R"(<button id="last">Last</button><button id="first" tabindex="1">First</button>)",
         "first", "first", "last"},
    };
    test::FixtureServer site;
    useAccountSite(site.url());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray path = "/" + QByteArray(c.what).replace(' ', '-');
        site.setReply(path, {200, QByteArray("<!doctype html><title>Stops</title><body>") + c.body,
                             test::FixtureServer::Behaviour::respond, {{"Content-Type", "text/html"}}});
        auto model = std::make_shared<RecordingModel>(site.url(QString::fromLatin1(path)), QList<QUrl>{site.url()});
        show(model);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(waitUntil([&] { return model->finished(); }, 20s));
        const QString at = QStringLiteral("document.hasFocus() ? document.activeElement.id || document.activeElement.tagName : 'nothing'");
        const auto holds = [&](const char* id, std::chrono::milliseconds within) {
            return waitUntil([&] { return evaluate(page(), at).toString() == QLatin1String(id); }, within);
        };
        EXPECT_TRUE(holds(c.given, 20s)) << "the page gave the keyboard to " << evaluate(page(), at).toString().toStdString();
        ASSERT_TRUE(evaluate(page(), QStringLiteral("document.getElementById('%1').focus(); true").arg(c.last)).toBool());
        ASSERT_TRUE(holds(c.last, 5s));
        QWidget* keys = controller->webView()->focusProxy();
        QTest::keyClick(keys, Qt::Key_Tab);
        EXPECT_TRUE(holds(c.first, 5s)) << "Tab from the last stop reached " << evaluate(page(), at).toString().toStdString();
        QTest::keyClick(keys, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_TRUE(holds(c.last, 5s)) << "Shift+Tab from the first stop reached " << evaluate(page(), at).toString().toStdString();
    }
}

// As a page opens, a screen reader is first told of something it can name (the page's control
// that takes the keyboard, or the page by its title), never of an unnamed object. Read over
// AT-SPI, as Orca reads it.
TEST_F(WebPages, AReaderHearsNoUnnamedObjectAsAPageOpens)
{
    if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
        !qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        GTEST_SKIP() << "no accessibility bridge: run under a session bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 and "
                        "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY=1";
    // A window of the test's own, by which the reader finds it before the page's window shows.
    QWidget before;
    before.setWindowTitle(QStringLiteral("Before"));
    before.resize(120, 80);
    before.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&before));
    const test::ScreenReader reader(test::ScreenReader::Bus::Session);
    const test::AttachedReader attached(reader, QCoreApplication::applicationPid());
    ASSERT_TRUE(attached.isAttached());
    attached.heard();

    show(authModel(AuthRoute::signIn));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return fieldWithCursor(page()) == QLatin1String("name"); }, 20s));
    QList<test::ReadObject> heard;
    const auto said = [&] {
        QStringList all;
        for (const test::ReadObject& object : heard)
            all << QStringLiteral("%1 \"%2\"").arg(object.role, object.name);
        return all.join(QStringLiteral(", ")).toStdString();
    };
    const bool toldTheField = waitUntil([&] {
        heard += attached.heard();
        return std::any_of(heard.begin(), heard.end(), [](const test::ReadObject& o) { return o.role == QLatin1String("text"); });
    }, 20s);
    EXPECT_TRUE(toldTheField) << "the reader heard " << said();
    for (const test::ReadObject& object : heard) {
        EXPECT_FALSE(object.name.trimmed().isEmpty()) << "the reader heard " << said();
        if (object.role == QLatin1String("filler")) {
            EXPECT_EQ(object.name.toStdString(), page().title().toStdString()) << "the reader heard " << said();
        }
    }
}

TEST_F(WebPages, TheTutorialShowsItsChoicesAndStartCloses)
{
    auto loginItem = std::make_shared<FakeLoginItem>();
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, loginItem, tracker, [this] { return router; }, "local", loginPath}));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s));
    // Start in the middle of the window, where the (stopped) activity indicator lies.
    evaluate(page(), "var s = document.getElementById('start'); s.style.position = 'fixed';"
                     "s.style.left = (innerWidth / 2 - 40) + 'px'; s.style.top = (innerHeight / 2 - 15) + 'px'; true");
    EXPECT_TRUE(pageShows("Start Velora when I log in"));
    // The account site of the catalogue in use, whatever port it took.
    EXPECT_TRUE(pageShows("Create Account"));
    EXPECT_EQ(evaluate(page(), "document.getElementById('signupLink').href").toString().toStdString(),
              (loginPath + "/signup?app=site&from=velora_app-site").toStdString());
    EXPECT_TRUE(evaluate(page(), "getComputedStyle(document.querySelector('button')).backgroundColor").toString()
                    .contains("118"))
        << "the style sheet loads from beside the page";
    click("start");
    ASSERT_TRUE(waitUntil([&] { return router->backSteps == 1; }, 20s));
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_FALSE(preferences->isFirstLaunch());
}

// A page with no field to type in, as the tutorial, gives the keyboard to its first control, not
// to the page as a whole, which a reader names as nothing.
TEST_F(WebPages, TheTutorialGivesItsFirstControlTheKeyboard)
{
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s));
    QString held;
    EXPECT_TRUE(waitUntil([&] {
        held = evaluate(page(), "document.hasFocus() ? document.activeElement.id || document.activeElement.tagName : ''").toString();
        return held == QLatin1String("startupBox");
    }, 20s)) << "the keyboard is on " << held.toStdString();
}

TEST_F(WebPages, TheTutorialsAccountPagesSignInOrUpAndLeadBackToTheTutorialAsItWasLeft)
{
    auto loginItem = std::make_shared<FakeLoginItem>();
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, loginItem, tracker, [this] { return router; }, "local", loginPath}));
    const auto startupTicked = [this] { return evaluate(page(), "document.getElementById('startupBox').checked").toBool(); };
    const auto backOnTheTutorial = [&] {
        return waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s) && router->backSteps == 0 &&
               preferences->isFirstLaunch();
    };
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create Account"); }, 20s));
    click("startupBox");
    // The press reaches the page on its own time.
    ASSERT_TRUE(waitUntil([&] { return !startupTicked(); }, 20s));

    // Cancel on the sign-up page.
    click("signupLink");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s)) << "the link opens in place";
    click("cancel");
    ASSERT_TRUE(backOnTheTutorial());
    EXPECT_FALSE(startupTicked()) << "the choice made there is kept";
    EXPECT_TRUE(tracker->events().empty());

    // A sign-in through the sign-up page's link.
    click("signupLink");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    click("signin");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Sign in to Velora"); }, 20s));
    submit("sample", password);
    ASSERT_TRUE(waitUntil([&] { return pageShows("You are signed in"); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return preferences->token() == token; }, 20s)) << "the page says signed in, the program is not";
    EXPECT_EQ(count(0, isSignIn), 1);
    click("close");
    ASSERT_TRUE(backOnTheTutorial());
    EXPECT_FALSE(startupTicked());

    // A new account from the tutorial's own link.
    preferences->setToken(std::nullopt);
    click("signupLink");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    submit("tutorial", "reader");
    ASSERT_TRUE(waitUntil([&] { return pageShows("You are signed in"); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return preferences->token().has_value(); }, 20s));
    const auto events = tracker->events();
    ASSERT_EQ(events.size(), 2u);
    const auto* signUp = std::get_if<TrackerService::SignUp>(&events.back());
    ASSERT_NE(signUp, nullptr);
    EXPECT_EQ(signUp->source, TrackerService::Source::onboardingScreen);
    click("close");
    ASSERT_TRUE(backOnTheTutorial());

    // Only the tutorial's own Start ends the first launch, with the choice left on it.
    loginItem->enabled = true;
    click("start");
    ASSERT_TRUE(waitUntil([&] { return router->backSteps == 1; }, 20s));
    EXPECT_FALSE(loginItem->enabled);
    EXPECT_FALSE(preferences->isFirstLaunch());
}

// The welcome page offers a free account only while none is signed in: after a sign-up its Close
// leads back to a page without the offer, and a sign-out brings the offer back.
TEST_F(WebPages, TheTutorialsAccountOfferFollowsTheSignIn)
{
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
    const auto offered = [this] {
        return evaluate(page(), "var link = document.getElementById('signupLink');"
                                "!!link && link.getBoundingClientRect().width > 0")
            .toBool();
    };
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora") && offered(); }, 20s));
    click("signupLink");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    submit("follower", "reader");
    ASSERT_TRUE(waitUntil([&] { return pageShows("You are signed in"); }, 20s));
    ASSERT_TRUE(waitUntil([&] { return preferences->token().has_value(); }, 20s));
    click("close");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s));
    EXPECT_TRUE(waitUntil([&] { return !offered(); }, 5s)) << "signed in, the page still offers a free account";

    preferences->setToken(std::nullopt);
    EXPECT_TRUE(waitUntil([&] { return offered(); }, 5s)) << "signed out, the offer does not come back";
}

// Another user (nobody) listens at the account site's address, kept-alive; later it lets the port
// go, keeping its connections, and the user's own service takes the port.
TEST_F(WebPages, AnotherUsersServiceAtTheAccountSiteGetsNothingAndTheUsersOwnThenServesThePages)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign(true);
    ASSERT_NE(foreign.port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(foreign.port());
    useAccountSite(QUrl(site + "/"));
    preferences->setToken(token);
    test::ConsoleCapture capture;

    show(authModel(AuthRoute::profile));
    QByteArray received;
    waitUntil([&] { return !refusal().isEmpty() || !(received += foreign.received()).isEmpty(); }, 20s);
    EXPECT_EQ(received.toStdString(), "");
    EXPECT_TRUE(refusal().contains("run by another user of this computer")) << refusal().toStdString();
    EXPECT_TRUE(refusal().contains(site)) << refusal().toStdString();
    EXPECT_FALSE(controller->webView()->isVisible()) << "no page shows";
    EXPECT_TRUE(capture.contains(
        QStringLiteral("No service of this user listens at %1: nothing is sent there, and the service counts as offline")
            .arg(site)))
        << capture.lines().join('\n').toStdString();

    foreign.stopListening();
    server.reset(new catalogue::CatalogueServer(catalogue::Catalogue::load(catalogueDir.path())));
    ASSERT_EQ(server->listen(foreign.port()), foreign.port());
    for (int opened = 0; opened < 3; ++opened) {
        SCOPED_TRACE(opened);
        show(authModel(AuthRoute::profile));
        ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account") || !(received += foreign.received()).isEmpty(); }, 20s));
        EXPECT_TRUE(pageShows(catalogue::sampleAccountName)) << "the user's own service got the cookie";
        EXPECT_EQ(refusal().toStdString(), "");
    }
    received += foreign.received();
    EXPECT_EQ(received.toStdString(), "");
    EXPECT_EQ(foreign.connections(), 0) << "not even a connection opened ahead of a request";
}

TEST_F(WebPages, TheTutorialsAccountLinkToAnotherUsersServiceSaysSoAndLeadsBack)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    const QString site = QStringLiteral("http://127.0.0.1:%1").arg(foreign.port());
    useAccountSite(QUrl(site + "/"));
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create Account"); }, 20s));

    click("signupLink");
    QByteArray received;
    waitUntil([&] { return !refusal().isEmpty() || !(received += foreign.received()).isEmpty(); }, 20s);
    EXPECT_EQ(received.toStdString(), "");
    EXPECT_TRUE(refusal().contains("run by another user of this computer")) << refusal().toStdString();
    EXPECT_FALSE(controller->webView()->isVisible());

    auto* back = controller->view()->findChild<QPushButton*>("refusalBack");
    ASSERT_TRUE(back);
    QTest::mouseClick(back, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return refusal().isEmpty() && pageShows("Welcome to Velora"); }, 20s));
    EXPECT_TRUE(controller->webView()->isVisible());
    EXPECT_EQ(router->backSteps, 0) << "the first launch goes on";
    EXPECT_EQ(foreign.received().toStdString(), "");
    EXPECT_EQ(foreign.connections(), 0);
}

// Escape on the account page opened from the welcome page's link takes it back to the welcome
// page; Escape there closes it.
TEST_F(WebPages, EscapeTakesAnAccountPageBackToTheWelcomePageAndThenClosesIt)
{
    preferences->setIsFirstLaunch(true);
    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s));
    click("signupLink");
    ASSERT_TRUE(waitUntil([&] { return pageShows("Create your account"); }, 20s));
    const auto escape = [&] {
        QWidget* inPage = controller->webView()->focusProxy();
        ASSERT_TRUE(inPage);
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        inPage->setFocus();
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == inPage; }));
        QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
    };
    escape();
    ASSERT_TRUE(waitUntil([&] { return pageShows("Welcome to Velora"); }, 20s));
    EXPECT_EQ(router->backSteps, 0);
    escape();
    EXPECT_TRUE(waitUntil([&] { return router->backSteps == 1; }, 20s)) << "Escape kept the welcome page";
}

// A page of the account site hands main-frame navigations elsewhere to the browser, but none to a
// port of this computer where another user listens, by any name.
TEST_F(WebPages, APageHandsTheBrowserNoAddressOfAnotherUsersListener)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign(false, 0, QHostAddress(QHostAddress::AnyIPv6));
    ASSERT_NE(foreign.port(), 0);
    test::FixtureServer site;
    site.setReply("/forms", {200, R"HTML(<!doctype html><body><script>
function go(action) {
    var form = document.createElement('form');
    form.action = action;
    var field = document.createElement('input'); field.name = 'password'; field.value = 'typed';
    form.appendChild(field); document.body.appendChild(form); form.submit();
}
</script><p>forms</p></body>)HTML", test::FixtureServer::Behaviour::respond, {{"Content-Type", "text/html"}}});
    useAccountSite(site.url());
    auto model = std::make_shared<RecordingModel>(site.url("/forms"), QList<QUrl>{site.url()});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return pageShows("forms"); }, 20s));

    const QStringList hosts = spellingsOfThisComputer();
    QStringList handed;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(hosts[i].toStdString());
        const QString refused = QStringLiteral("http://%1:%2/nav-form").arg(hosts[i]).arg(foreign.port());
        // A navigation the browser may have follows each: once it is handed over, the one before was judged.
        const QUrl after(QStringLiteral("https://elsewhere.invalid/after-%1?password=typed").arg(i));
        evaluate(page(), QStringLiteral("go('%1'); true").arg(refused));
        evaluate(page(), QStringLiteral("go('%1'); true").arg(after.toString(QUrl::RemoveQuery)));
        ASSERT_TRUE(waitUntil([&] { return opener->opened.contains(after); }, 20s));
        for (const QUrl& url : std::as_const(opener->opened))
            if (url.port() == foreign.port() && !handed.contains(url.toString()))
                handed << url.toString();
    }
    std::cout << "  handed to the browser: " << handed.size() << " of " << hosts.size() << '\n';
    EXPECT_TRUE(handed.isEmpty()) << handed.join('\n').toStdString();
    EXPECT_TRUE(pageShows("forms")) << "the page stays";
    EXPECT_EQ(foreign.received().toStdString(), "");
}

// The user's own service answers the account page with a redirect to another user's port.
TEST_F(WebPages, ARedirectToAnotherUsersPortNamesThatPortInTheNotice)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    test::ForeignListener foreign;
    ASSERT_NE(foreign.port(), 0);
    const QString foreignSite = QStringLiteral("http://127.0.0.1:%1").arg(foreign.port());
    test::FixtureServer own;
    own.setReply("/account/account",
                 {302, "", test::FixtureServer::Behaviour::respond, {{"Location", (foreignSite + "/account/account").toUtf8()}}});
    useAccountSite(own.url("/"));
    const QString ownSite = own.url().toString(QUrl::StripTrailingSlash);
    preferences->setToken(token);

    show(authModel(AuthRoute::profile));
    ASSERT_TRUE(waitUntil([&] { return !refusal().isEmpty(); }, 20s));
    EXPECT_TRUE(refusal().contains(foreignSite)) << refusal().toStdString();
    EXPECT_FALSE(refusal().contains(ownSite)) << "the user's own service named as another user's: " << refusal().toStdString();
    EXPECT_EQ(foreign.received().toStdString(), "");
}

// The account page loaded from the user's own service; then another user takes its port.
TEST_F(WebPages, APageWhoseListenerIsAnotherUsersIsNotHeard)
{
    if (!test::ForeignListener::possible())
        GTEST_SKIP() << "only root can listen as another user here";
    preferences->setToken(token);
    show(authModel(AuthRoute::profile));
    ASSERT_TRUE(waitUntil([&] { return pageShows("Your Velora account"); }, 20s));
    const auto port = quint16(server->baseUrl().port());
    server.reset();
    test::ForeignListener foreign(false, port);
    ASSERT_EQ(foreign.port(), port);

    evaluate(page(), "window.webkit.messageHandlers.custom_event.postMessage({body: {type: 'userLogout'}}); true");
    EXPECT_FALSE(waitUntil([&] { return !preferences->token(); }, 2s)) << "another user's page signed the program out";
    EXPECT_EQ(count(0, isLogout), 0);
    EXPECT_EQ(router->backSteps, 0);
}

// Accepts connections and never answers.
class SilentServer {
public:
    SilentServer() { tcp_.listen(QHostAddress::LocalHost, 0); }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/account/signin").arg(tcp_.serverPort())); }

private:
    QTcpServer tcp_;
};

TEST_F(WebPages, ALoadStillRunningAfterAMinuteFails)
{
    SilentServer silent;
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    auto model = std::make_shared<RecordingModel>(silent.url(), QList<QUrl>{silent.url()});
    show(model);
    scheduler->advanceBy(1ms);
    ASSERT_TRUE(waitUntil([&] { return model->count(WebViewAction::Kind::didStartLoad) == 1; }, 20s));
    scheduler->advanceBy(59s);
    EXPECT_FALSE(model->finished());
    scheduler->advanceBy(1s);
    ASSERT_TRUE(model->finished());
    EXPECT_TRUE(model->received.back().error);
    QTest::qWait(200);
    EXPECT_EQ(model->count(WebViewAction::Kind::didFinishLoad), 1) << "the stop that follows is no second end";
}

// A page's process that stops answering while a page loads fails the load at the bound; asked
// for again, the page comes in a new one.
TEST_F(WebPages, APageWhoseProcessStopsAnsweringFailsAtTheBoundAndComesWhenAskedAgain)
{
    test::FixtureServer site;
    serveAPageStillLoading(site);
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    auto model = std::make_shared<RecordingModel>(site.url("/page"), QList<QUrl>{site.url()});
    show(model);
    scheduler->advanceBy(1ms);
    qint64 stopped = 0;
    ASSERT_TRUE(waitUntil([&] {
        stopped = page().renderProcessPid();
        return stopped > 0 && site.requests().size() == 2 && pageShows("Waiting");
    }, 20s)) << "the picture was not asked";
    ASSERT_EQ(::kill(pid_t(stopped), SIGSTOP), 0);
    scheduler->advanceBy(60s);
    ASSERT_EQ(model->failures(), 1);
    EXPECT_EQ(model->received.back().error->description.toStdString(), "The page took too long to load.");

    model->requests.onNext(WebRequest{site.url("/page")});
    scheduler->advanceBy(1ms);
    const bool came = waitUntil([&] { return page().renderProcessPid() != stopped && pageShows("Waiting"); }, 20s);
    ::kill(pid_t(stopped), SIGKILL);
    EXPECT_TRUE(came) << "the page asked for again went to the process that no longer answers";
    QTest::qWait(200);
    EXPECT_EQ(model->failures(), 1) << "the ended process was told as a second failure";
}

// The engine ends a page's process now and then, on a loaded machine above all. The page comes
// again, once: while it loads (its picture held here) and after it loaded; a second end is told.
TEST_F(WebPages, APageWhoseProcessEndsIsLoadedAgainOnceAndASecondEndIsTold)
{
    test::FixtureServer site;
    serveAPageStillLoading(site);
    const auto pageAsked = [&] {
        const auto requests = site.requests();
        return std::count_if(requests.begin(), requests.end(), [](const auto& r) { return r.path == "/page"; });
    };
    // Ends the page's process once the page shows `shown` in another process than `before`,
    // loaded whole where `loaded`: that process, none where the page did not come.
    const auto endProcess = [&](const QString& shown, qint64 before, bool loaded = false) -> qint64 {
        qint64 pid = 0;
        const bool came = waitUntil([&] {
            pid = page().renderProcessPid();
            return pid > 0 && pid != before && pageShows(shown) && (!loaded || !controller->progressView->isAnimating());
        }, 20s);
        return came && ::kill(pid_t(pid), SIGKILL) == 0 ? pid : 0;
    };

    auto model = std::make_shared<RecordingModel>(site.url("/page"), QList<QUrl>{site.url()});
    show(model);
    ASSERT_TRUE(waitUntil([&] { return site.requests().size() == 2; }, 20s)) << "the picture was not asked";
    qint64 ended = endProcess("Waiting", 0);
    ASSERT_NE(ended, 0);
    ASSERT_NE(endProcess("Waiting", ended), 0) << "the page did not come again";
    EXPECT_EQ(pageAsked(), 2);
    ASSERT_TRUE(waitUntil([&] { return model->failures() == 1; }, 20s)) << "the second end was not told";
    EXPECT_EQ(model->received.back().error->description.toStdString(), "The page stopped working.");
    EXPECT_EQ(pageAsked(), 2) << "loaded again after the second end";

    show(std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
        preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}));
    ended = endProcess("Welcome to Velora", 0, true);
    ASSERT_NE(ended, 0);
    ASSERT_NE(endProcess("Welcome to Velora", ended, true), 0) << "the tutorial did not come again";
    EXPECT_TRUE(waitUntil([&] { return refusal().startsWith("Velora could not load the account page"); }, 20s))
        << "the second end was not told: " << refusal().toStdString();
    // Back from it brings the tutorial, not the ended page's blank.
    QTest::mouseClick(controller->view()->findChild<QPushButton*>("refusalBack"), Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return page().renderProcessPid() > 0 && pageShows("Welcome to Velora"); }, 20s))
        << "Back left the ended page";
    EXPECT_TRUE(refusal().isEmpty()) << refusal().toStdString();
}

} // namespace
