/*
 * Drives the models behind the account pages and the tutorial without a web engine. Tests send
 * WebViewAction values into a model and read the outcome from the preferences, the fake tracker
 * and router, and the streams the model publishes. The Tutorial fixture builds on WebModels, so
 * both kinds of model work with the same preferences, tracker and router. Table rows share that
 * state too, which is why they set it afresh or compare with counts taken just before the action.
 * The last test covers the page shown when the engine library cannot be loaded.
 */
#include "account/AuthWebViewModel.h"
#include "account/TutorialWebViewModel.h"
#include "account/WebPages.h"

#include "LoginItem/LoginItemProtocol.h"
#include "Preferences/UserDefaults.h"
#include "UI/Appearance.h"
#include "foundation/Console.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Image.h"
#include "kit/ViewController.h"
#include "support/FakeReachability.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryFile>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;

namespace {

using Token = std::optional<QString>;
// This base already ends in "/account", so the profile page's address ends in "/account/account".
const QString loginPath = QStringLiteral("http://127.0.0.1:8470/account");

// QIcon has no comparison by content, so both icons are drawn at 16 pixels and the pictures
// compared.
bool sameImage(const QIcon& a, const QIcon& b)
{
    return a.pixmap(16).toImage() == b.pixmap(16).toImage();
}

// Turns an event into a short word, so that a whole sequence can be compared as a list and read in
// a failure. A sign-up also tells its source: mainApp, or onboardingScreen for anything else.
QString kind(const TrackerService::Event& event)
{
    if (std::holds_alternative<TrackerService::SignIn>(event))
        return "signIn";
    if (const auto* signUp = std::get_if<TrackerService::SignUp>(&event))
        return signUp->source == TrackerService::Source::mainApp ? "signUp:mainApp" : "signUp:onboardingScreen";
    if (std::holds_alternative<TrackerService::Logout>(event))
        return "logout";
    if (const auto* autoLaunch = std::get_if<TrackerService::AutoLaunch>(&event))
        return autoLaunch->allow ? "autoLaunch:true" : "autoLaunch:false";
    if (std::holds_alternative<TrackerService::FirstLaunch>(event))
        return "firstLaunch";
    // Other events still get an entry, so an unexpected one makes the list differ instead of going
    // unseen.
    return "other";
}

// A message as the page posts it: {"body": {...}}.
QVariantMap message(QVariantMap body)
{
    return {{QStringLiteral("body"), body}};
}

struct WebModels : ::testing::Test {
    QStringList events() const
    {
        QStringList result;
        for (const auto& event : tracker->events())
            result << kind(event);
        return result;
    }
    // Builds an account model and collects its requests and placeholder states in the fixture's
    // vectors. Models made one after another add to the same vectors, so a test clears them or
    // notes their size first. The router is passed as a function, and the subscriptions last as
    // long as the bag.
    std::shared_ptr<AuthWebViewModel> auth(AuthRoute route)
    {
        auto model = std::make_shared<AuthWebViewModel>(
            route, AuthWebViewModel::Services{reachability, appearance, [this] { return router; }, preferences, tracker, loginPath});
        model->loadRequest().subscribe([this](const WebRequest& request) { requests.push_back(request); }).disposed(bag);
        model->placeholderHidden().subscribe([this](bool hidden) { placeholder.push_back(hidden); }).disposed(bag);
        return model;
    }
    // Tests read the outcome straight after this call without running the event loop, so a model
    // has to handle an action before onNext returns.
    void send(const std::shared_ptr<WebViewModelProtocol>& model, const WebViewAction& action) { model->actions().onNext(action); }

    // Has to stay above preferences, whose initialiser takes its file path from this directory. It
    // is also destroyed after them, as members go in reverse order.
    test::TemporaryXdgDirs dirs;
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeReachability> reachability = std::make_shared<test::FakeReachability>(true);
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    std::vector<WebRequest> requests;
    std::vector<bool> placeholder;
    rx::DisposeBag bag;
};

TEST_F(WebModels, PostedMessagesCountOnlyAsSmallObjectsOfObjects)
{
    struct Case {
        QByteArray json;
        bool taken;
    };
    // The text must be a JSON object in which each value is an object too. An empty "extra" object
    // passes, but "count":1 spoils a message whose body is fine. The last row is well formed and
    // refused for its size alone, with a type of 70 * 1024 = 71680 characters.
    const Case cases[] = {
        {R"({"body":{"type":"tokenSignin","payload":"t"}})", true},
        {R"({"body":{"type":"x"},"extra":{}})", true},
        {R"({"body":{"type":"x"},"count":1})", false},
        {R"("tokenSignin")", false},
        {R"([{"body":{}}])", false},
        {R"({"body":"tokenSignin"})", false},
        {"{not json", false},
        {R"({"body":{"type":")" + QByteArray(70 * 1024, 'a') + R"("}})", false},
    };
    // Only the first 60 bytes go into a failure's text, because one row is more than 70 KiB long.
    for (const Case& c : cases)
        EXPECT_EQ(webMessage(c.json).has_value(), c.taken) << c.json.left(60).toStdString();
}

TEST_F(WebModels, AccountMessagesStoreOrClearTheTokenReportAndCloseAsTheirTypeSays)
{
    struct Case {
        const char* name;
        AuthRoute route;
        Token before;
        QVariantMap body;
        Token after;
        QStringList events;
        // How far the router's counter moves during the row, not its total.
        int backSteps;
        bool profileReloaded;
    };
    const Token old = QStringLiteral("old-token");
    const auto body = [](std::initializer_list<std::pair<const char*, QVariant>> entries) {
        QVariantMap map;
        for (const auto& [key, value] : entries)
            map.insert(QString::fromLatin1(key), value);
        return map;
    };
    // A sign-in or sign-up without a payload clears the token, while a payload of the wrong kind,
    // such as 42.0, changes nothing at all. Types are matched exactly, so a capital letter or a
    // trailing blank makes a message unknown. Signing in on the profile route loads the page again
    // instead of stepping back.
    const Case cases[] = {
        {"sign in", AuthRoute::signIn, std::nullopt, body({{"type", "tokenSignin"}, {"payload", "new"}}), QString("new"), {"signIn"}, 1, false},
        {"sign up", AuthRoute::signUp, std::nullopt, body({{"type", "tokenSignup"}, {"payload", "new"}}), QString("new"), {"signUp:mainApp"}, 1, false},
        {"sign in on the profile", AuthRoute::profile, std::nullopt, body({{"type", "tokenSignin"}, {"payload", "new"}}), QString("new"), {"signIn"}, 0, true},
        // Nobody signed in: nothing to report, and the page stays.
        {"sign in without a token", AuthRoute::signIn, old, body({{"type", "tokenSignin"}}), std::nullopt, {}, 0, false},
        {"sign up without a token", AuthRoute::signUp, old, body({{"type", "tokenSignup"}}), std::nullopt, {}, 0, false},
        {"log out", AuthRoute::profile, old, body({{"type", "userLogout"}}), std::nullopt, {"logout"}, 1, false},
        {"reset password", AuthRoute::profile, old, body({{"type", "userResetPassword"}}), std::nullopt, {}, 0, false},
        {"close", AuthRoute::profile, old, body({{"type", "windowClose"}}), old, {}, 1, false},
        {"a number in the body", AuthRoute::signIn, old, body({{"type", "tokenSignin"}, {"payload", 42.0}}), old, {}, 0, false},
        {"capitalised type", AuthRoute::signIn, old, body({{"type", "TokenSignin"}, {"payload", "x"}}), old, {}, 0, false},
        {"trailing blank", AuthRoute::signIn, old, body({{"type", "tokenSignin "}, {"payload", "x"}}), old, {}, 0, false},
        {"no type", AuthRoute::signIn, old, body({{"payload", "x"}}), old, {}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setToken(c.before);
        auto model = auth(c.route);
        // The starting values are taken after auth(), because building a model already issues a
        // request that must not be counted as the row's reload.
        const auto startEvents = tracker->events().size();
        const int startBack = router->backSteps;
        const auto startRequests = requests.size();
        send(model, WebViewAction::receive(message(c.body)));
        EXPECT_EQ(preferences->token(), c.after);
        EXPECT_EQ(events().mid(int(startEvents)), c.events);
        EXPECT_EQ(router->backSteps - startBack, c.backSteps);
        EXPECT_EQ(requests.size() - startRequests, c.profileReloaded ? 1u : 0u);
        if (c.profileReloaded) {
            EXPECT_EQ(requests.back().url, QUrl(loginPath + "/account"));
            // The request goes past the local cache, so the page cannot come from a copy made
            // before the sign-in.
            EXPECT_EQ(requests.back().cachePolicy, WebRequest::CachePolicy::reloadIgnoringLocalCache);
        }
    }
    // A message whose body is no object, and Escape, which closes and keeps the token.
    preferences->setToken(old);
    auto model = auth(AuthRoute::profile);
    const int back = router->backSteps;
    // The body is an empty map here, so there is no type to act on. Of the two actions only the
    // cancel moves the router, hence one step and not two.
    send(model, WebViewAction::receive({{"body", QVariantMap()}, {"other", QVariantMap()}}));
    send(model, WebViewAction::cancel());
    EXPECT_EQ(router->backSteps, back + 1);
    EXPECT_EQ(preferences->token(), old);
}

TEST_F(WebModels, TheTokenNeverGoesIntoAnAddress)
{
    struct Case {
        AuthRoute route;
        Token token;
        QString path;
    };
    // Sign-in and sign-up have fixed addresses whether a token is stored or not. The profile falls
    // back to the sign-in page without a token. With one it gets a bare address, in which a token
    // full of URL characters appears neither raw nor escaped.
    const Case cases[] = {
        {AuthRoute::signIn, std::nullopt, loginPath + "/signin?app=site"},
        {AuthRoute::signUp, QString("t"), loginPath + "/signup?app=site"},
        {AuthRoute::profile, std::nullopt, loginPath + "/signin?app=site"},
        {AuthRoute::profile, QString("a&b=c#d e/%"), loginPath + "/account"},
    };
    for (const Case& c : cases) {
        preferences->setToken(c.token);
        EXPECT_EQ(authPath(c.route, *preferences, loginPath), c.path);
    }
}

TEST_F(WebModels, OnlineTheReconnectionRequestComesFirstOfflineThePlaceholderShowsUntilItReturns)
{
    auto online = auth(AuthRoute::signIn);
    ASSERT_EQ(requests.size(), 1u);
    // While online the model issues a single request, with the same cache policy as the one sent
    // on reconnection further down.
    EXPECT_EQ(requests[0].cachePolicy, WebRequest::CachePolicy::useProtocol);
    EXPECT_EQ(requests[0].url, QUrl(loginPath + "/signin?app=site"));
    // The stream says whether the placeholder is hidden, so true means that the page is visible.
    EXPECT_EQ(placeholder, std::vector<bool>{true});

    // Replacing the bag ends the first model's subscriptions. Otherwise it could add its own
    // values to the vectors when the network changes below.
    bag = rx::DisposeBag();
    online.reset();
    requests.clear();
    placeholder.clear();
    reachability->setReachable(false);
    auto offline = auth(AuthRoute::signIn);
    ASSERT_EQ(requests.size(), 1u);
    // A request goes out even while offline, with the other cache policy. The return of the
    // network adds the second one.
    EXPECT_EQ(requests[0].cachePolicy, WebRequest::CachePolicy::reloadIgnoringLocalCache);
    EXPECT_EQ(placeholder, std::vector<bool>{false});
    reachability->setReachable(true);
    EXPECT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests.back().cachePolicy, WebRequest::CachePolicy::useProtocol);
    EXPECT_EQ(placeholder.back(), true);
}

TEST_F(WebModels, ALoadedPageStaysAndAFailedOneIsAskedForOnceAfterTheNetworkReturns)
{
    auto model = auth(AuthRoute::signUp);
    send(model, WebViewAction::didStartLoad());
    // A finish without an error marks the page as loaded, and from then on a lost and regained
    // network must not load it again.
    send(model, WebViewAction::didFinishLoad());
    requests.clear();
    placeholder.clear();
    reachability->setReachable(false);
    reachability->setReachable(true);
    EXPECT_TRUE(requests.empty());
    // This holds for an empty list too: the stream may stay silent or repeat true, but must never
    // show the placeholder over a loaded page.
    EXPECT_TRUE(std::all_of(placeholder.begin(), placeholder.end(), [](bool hidden) { return hidden; }));

    std::vector<std::optional<QString>> notices;
    model->refusal().subscribe([&](const std::optional<QString>& notice) { notices.push_back(notice); }).disposed(bag);
    send(model, WebViewAction::didStartLoad());
    // The finish with an error takes back the loaded state, so this time the network's return has
    // to lead to a request.
    send(model, WebViewAction::didFinishLoad(WebLoadError{"refused", std::nullopt, QUrl(loginPath + "/signup")}));
    ASSERT_TRUE(notices.back()) << "online, the page is named in its place";
    reachability->setReachable(false);
    EXPECT_EQ(placeholder.back(), false);
    EXPECT_EQ(notices.back(), std::nullopt) << "offline, the placeholder shows alone";
    notices.clear();
    reachability->setReachable(true);
    // The list was last cleared before the first outage, so this one request is the only one since
    // then. Neither the failure nor going offline asked for the page.
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_EQ(placeholder.back(), true);
    EXPECT_TRUE(std::none_of(notices.begin(), notices.end(), [](const auto& notice) { return notice.has_value(); }))
        << "the notice comes back with the network only to go at the load";
}

TEST_F(WebModels, TheBackButtonShowsCloseFollowsTheTokenAndIsRestoredOverAStack)
{
    std::vector<bool> visibility;
    appearance->backVisibility().asObservable().subscribe([&](bool visible) { visibility.push_back(visible); }).disposed(bag);
    // Drops whatever came on subscribing, so that the list starts with the model's own first
    // value.
    visibility.clear();
    auto model = auth(AuthRoute::profile);
    // Nobody is signed in yet, so the back button starts hidden.
    EXPECT_EQ(visibility, std::vector<bool>{false});
    send(model, WebViewAction::receive(message({{"type", "tokenSignin"}, {"payload", "t"}})));
    EXPECT_EQ(visibility.back(), true);
    send(model, WebViewAction::receive(message({{"type", "userResetPassword"}})));
    EXPECT_EQ(visibility.back(), false);
    preferences->setToken(QStringLiteral("t2"));
    preferences->setToken(QStringLiteral("t3"));
    // Every value goes out, a repeat too.
    EXPECT_EQ(visibility, (std::vector<bool>{false, true, false, true, true}));

    const QIcon back = appearance->backImage().value();
    send(model, WebViewAction::viewWillAppear());
    EXPECT_TRUE(sameImage(appearance->backImage().value(), kit::imageNamed("Close")));
    send(model, WebViewAction::viewWillDisappear());
    // Leaving hides the back button although a token is still stored.
    EXPECT_EQ(visibility.back(), false);
    EXPECT_TRUE(sameImage(appearance->backImage().value(), kit::imageNamed("Close"))) << "one screen below: Close stays";
    router->stack = {std::make_shared<kit::ViewController>(), std::make_shared<kit::ViewController>()};
    // Close is still set from the first round. The former image has to be put back before the page
    // appears again, or there would be nothing but Close to restore.
    appearance->backImage().accept(back);
    send(model, WebViewAction::viewWillAppear());
    send(model, WebViewAction::viewWillDisappear());
    EXPECT_TRUE(sameImage(appearance->backImage().value(), back)) << "two screens: the image before comes back";
}

// Launch at login as a value.
struct FakeLoginItem final : LoginItemProtocol {
    bool enable() const override { return enabled; }
    void setEnable(bool enable) override { enabled = enable; }
    bool enabled = false;
};

struct Tutorial : WebModels {
    // Unlike auth(), this subscribes to nothing, so each test picks the streams it needs. By
    // default the model uses the shipped template; a test may name its own file instead. "local"
    // and loginPath end up in the page as its target and accountSite inputs.
    std::shared_ptr<TutorialWebViewModel> tutorial(const QString& pageTemplate = TutorialWebViewModel::templatePath)
    {
        return std::make_shared<TutorialWebViewModel>(
            TutorialWebViewModel::Services{preferences, loginItem, tracker, [this] { return router; }, "local", loginPath},
            pageTemplate);
    }
    // Relies on loadHtml() delivering its page during the subscribe call. If none comes, the
    // expectation fails and an empty page is returned, so that the test does not read past the end
    // of the vector.
    HtmlPage page(const std::shared_ptr<TutorialWebViewModel>& model)
    {
        std::vector<HtmlPage> pages;
        model->loadHtml().subscribe([&](const HtmlPage& page) { pages.push_back(page); });
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? HtmlPage{} : pages[0];
    }
    // Writes a template to a uniquely named file and returns its path. A QTemporaryFile deletes
    // its file when destroyed, so the object is kept in files for the rest of the test.
    QString templateFile(const QByteArray& text)
    {
        auto* file = new QTemporaryFile(dirs.root() + "/tXXXXXX.html");
        file->setParent(nullptr);
        files.emplace_back(file);
        file->open();
        file->write(text);
        // Closing writes out the buffered text, so the model can read it by name. The file itself
        // stays on disk.
        file->close();
        return file->fileName();
    }
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>();
    // Members of the derived fixture are destroyed before those of the base, so these files go
    // before the directory they lie in.
    std::vector<std::unique_ptr<QTemporaryFile>> files;
};

TEST_F(Tutorial, ThePageGetsItsInputsWhereverItAsks)
{
    const QString site = "<input type='hidden' name='accountSite' value=\"" + loginPath + "\">";
    // The inputs of a first launch with launch at login off. Both switches are true here and both
    // false in the opposite case below.
    const QString first = "<input type='hidden' name='showSignUp' value=\"true\">"
                          "<input type='hidden' name='target' value=\"local\">"
                          "<input type='hidden' name='showStartup' value=\"true\">" + site;
    const QString later = "<input type='hidden' name='showSignUp' value=\"false\">"
                          "<input type='hidden' name='target' value=\"local\">"
                          "<input type='hidden' name='showStartup' value=\"false\">" + site;
    struct Case {
        QByteArray text;
        bool firstLaunch, loginItemOn;
        QString html;
    };
    // Each %@ is replaced, so two markers give the inputs twice. The last template has no marker
    // and gets no inputs, but velora_subscription is renamed in the link's address and in its text
    // alike.
    const Case cases[] = {
        {"<p>%@</p>", true, false, "<p>" + first + "</p>"},
        {"%@|%@", false, true, later + "|" + later},
        {"<a href='x?from=velora_subscription'>velora_subscription</a>", true, false,
         "<a href='x?from=velora_app-site'>velora_app-site</a>"},
    };
    for (const Case& c : cases) {
        preferences->setIsFirstLaunch(c.firstLaunch);
        loginItem->enabled = c.loginItemOn;
        const HtmlPage result = page(tutorial(templateFile(c.text)));
        EXPECT_EQ(result.html.toStdString(), c.html.toStdString());
        // The page is handed over as text, so relative addresses in it need this root to be
        // resolved against.
        EXPECT_EQ(result.root, QUrl("qrc:/html/styles/"));
    }
    // The shipped template is not compared word for word. It is enough that the inputs are there
    // and no marker or old name is left.
    const HtmlPage shipped = page(tutorial());
    EXPECT_TRUE(shipped.html.contains("name='showStartup'"));
    EXPECT_FALSE(shipped.html.contains("%@"));
    EXPECT_FALSE(shipped.html.contains("velora_subscription"));

    // The account site's address stays inside its attribute.
    const HtmlPage odd = page(std::make_shared<TutorialWebViewModel>(
        TutorialWebViewModel::Services{preferences, loginItem, tracker, [this] { return router; }, "custom",
                                       "https://a.example/\"><b>x&y"},
        templateFile("%@")));
    // Unescaped, the quote in the site would end the attribute and the rest would become markup.
    // Here the quote turns into &quot;, the angle brackets into &gt; and &lt;, and the ampersand
    // into &amp;. The accountSite input comes last, which is why endsWith can check it.
    EXPECT_TRUE(odd.html.endsWith("name='accountSite' value=\"https://a.example/&quot;&gt;&lt;b&gt;x&amp;y\">"))
        << odd.html.toStdString();
}

TEST_F(Tutorial, CloseChoosesLaunchAtLoginEndsTheFirstLaunchAndStepsBack)
{
    struct Case {
        const char* name;
        bool firstLaunch;
        std::optional<QVariant> payload;
        bool loginItemAfter;
        QStringList events;
    };
    // Only a boolean payload is a choice about launching at login: the text "true" counts as no
    // choice. A yes on the first launch reports autoLaunch before firstLaunch, while the later no
    // switches the item off and reports nothing.
    const Case cases[] = {
        {"first launch, yes", true, QVariant(true), true, {"autoLaunch:true", "firstLaunch"}},
        {"later, no", false, QVariant(false), false, {}},
        {"first launch, no payload", true, std::nullopt, false, {"firstLaunch"}},
        {"first launch, a text payload", true, QVariant(QStringLiteral("true")), false, {"firstLaunch"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setIsFirstLaunch(c.firstLaunch);
        // Where the payload is a boolean, the item starts opposite to the expected result: off for
        // the yes, on for the no. A model that ignored the choice would then fail. Without a
        // boolean it starts off and has to stay off.
        loginItem->enabled = !c.loginItemAfter && c.payload && c.payload->metaType() == QMetaType::fromType<bool>();
        auto model = tutorial();
        const auto before = tracker->events().size();
        const int back = router->backSteps;
        QVariantMap body{{"type", "windowClose"}};
        if (c.payload)
            body.insert("payload", *c.payload);
        send(model, WebViewAction::receive(message(body)));
        EXPECT_EQ(loginItem->enabled, c.loginItemAfter);
        EXPECT_EQ(events().mid(int(before)), c.events);
        // The flag ends up false in each row, whatever the payload, since closing is enough to end
        // the first launch.
        EXPECT_FALSE(preferences->isFirstLaunch());
        EXPECT_EQ(router->backSteps, back + 1);
    }
}

TEST_F(Tutorial, SignUpStoresAStringToken)
{
    QStringList lines;
    // The console sink is shared by the whole process, so the previous one is kept and set again
    // at the end.
    const ConsoleSink previous = setConsoleSink([&](const QString& line) { lines << line; });
    auto model = tutorial();
    // A number is no token: it gives one console line and neither a stored token nor an event.
    send(model, WebViewAction::receive(message({{"type", "tokenSignup"}, {"payload", 12345.0}})));
    EXPECT_EQ(lines, QStringList{"Incorrect token value"});
    EXPECT_EQ(preferences->token(), std::nullopt);
    send(model, WebViewAction::receive(message({{"type", "tokenSignup"}, {"payload", "fresh"}})));
    EXPECT_EQ(preferences->token(), QString("fresh"));
    // Two sign-up messages were sent and only the one with a text payload is reported. Its source
    // is onboardingScreen, where the account model reports mainApp.
    EXPECT_EQ(events(), QStringList{"signUp:onboardingScreen"});
    // The capital W makes the type unknown, so the page is not closed.
    send(model, WebViewAction::receive(message({{"type", "WindowClose"}})));
    EXPECT_EQ(router->backSteps, 0);
    setConsoleSink(previous);
}

// Escape closes the welcome page and the tutorial as their own close does without a choice, and
// takes an account page opened from them back to them.
TEST_F(Tutorial, EscapeClosesTheTutorialAndTakesAnAccountPageOpenedFromItBackToIt)
{
    struct Case {
        const char* name;
        bool firstLaunch;
        QUrl page;
        int backSteps, returns;
        QStringList events;
    };
    // The address that cancel() carries decides the outcome. From the tutorial's own page the
    // router steps back and a first launch ends. From an account page the model asks for its first
    // page again, and the first launch goes on.
    const Case cases[] = {
        {"the welcome page", true, QUrl("qrc:/html/styles/"), 1, 0, {"firstLaunch"}},
        {"the tutorial", false, QUrl("qrc:/html/styles/"), 1, 0, {}},
        {"the account page from its link", true, QUrl(loginPath + "/signup?app=site"), 0, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setIsFirstLaunch(c.firstLaunch);
        // The counter is set to zero for each row, because it is compared as a total below.
        router->backSteps = 0;
        const auto before = tracker->events().size();
        auto model = tutorial();
        int returns = 0;
        model->returnToFirstPage().subscribe([&](rx::Unit) { ++returns; }).disposed(bag);
        send(model, WebViewAction::cancel(c.page));
        EXPECT_EQ(router->backSteps, c.backSteps);
        EXPECT_EQ(returns, c.returns);
        EXPECT_EQ(events().mid(int(before)), c.events);
        // The flag survives only in the last row, which starts as a first launch and takes no step
        // back: true && 0 == 0.
        EXPECT_EQ(preferences->isFirstLaunch(), c.firstLaunch && c.backSteps == 0);
        EXPECT_FALSE(loginItem->enabled) << "Escape makes no choice of launching at login";
    }
}

TEST_F(Tutorial, TheAccountPagesItLeadsToSignInOrUpThereAndCloseBackToIt)
{
    struct Case {
        const char* name;
        QVariantMap body;
        Token after;
        QStringList events;
        int returns;
    };
    // The messages are sent as coming from the account page. Signing in or up stores the token
    // there without leaving, and a plain close returns to the first page. A close that carries a
    // choice is ignored from this address, so the account site cannot switch on launch at login.
    const Case cases[] = {
        {"sign in", {{"type", "tokenSignin"}, {"payload", "in"}}, QString("in"), {"signIn"}, 0},
        {"sign up", {{"type", "tokenSignup"}, {"payload", "up"}}, QString("up"), {"signUp:onboardingScreen"}, 0},
        {"sign in without a token", {{"type", "tokenSignin"}}, std::nullopt, {}, 0},
        {"cancel or close", {{"type", "windowClose"}}, std::nullopt, {}, 1},
        {"close with a choice", {{"type", "windowClose"}, {"payload", true}}, std::nullopt, {}, 0},
    };
    const QUrl accountPage(loginPath + "/signin?app=site");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        preferences->setIsFirstLaunch(true);
        // Rows share the preferences, so the token of the row before has to be cleared.
        preferences->setToken(std::nullopt);
        const auto before = tracker->events().size();
        auto model = tutorial();
        int returns = 0;
        model->returnToFirstPage().subscribe([&](rx::Unit) { ++returns; }).disposed(bag);
        send(model, WebViewAction::receive(message(c.body), accountPage));
        EXPECT_EQ(preferences->token(), c.after);
        EXPECT_EQ(events().mid(int(before)), c.events);
        EXPECT_EQ(returns, c.returns);
        EXPECT_EQ(router->backSteps, 0);
        EXPECT_TRUE(preferences->isFirstLaunch()) << "only the tutorial's own close ends the first launch";
        EXPECT_FALSE(loginItem->enabled);
    }
    // The tutorial page's own close, from its own address, still ends it.
    auto model = tutorial();
    // The body is that of the table's last row; only the address differs. Coming from the tutorial
    // page, the choice is taken and the router steps back.
    send(model, WebViewAction::receive(message({{"type", "windowClose"}, {"payload", true}}), QUrl("qrc:/html/styles/")));
    EXPECT_FALSE(preferences->isFirstLaunch());
    EXPECT_TRUE(loginItem->enabled);
    EXPECT_EQ(router->backSteps, 1);
}

TEST_F(Tutorial, APageThatDidNotLoadIsNamedInItsPlaceUntilTheNextLoadOrBack)
{
    using Refusal = std::optional<QString>;
    // The middle value is empty here and set in the error below. That is what separates a plain
    // failure from a service run by somebody else.
    const WebLoadError failed{"The page could not be loaded.", std::nullopt, QUrl("http://127.0.0.1:8470/account/signin")};
    // A redirect from the account site may lead to another port: that one is named.
    const WebLoadError foreign{"The page could not be loaded.", QUrl("http://127.0.0.1:8471/account/signin?app=site"),
                               QUrl("http://127.0.0.1:8470/account/signin?app=site")};
    // Both kinds of model are held through their common interface and put through the same steps,
    // so their notices must agree word for word.
    for (const std::shared_ptr<WebViewModelProtocol>& model :
         {std::shared_ptr<WebViewModelProtocol>(auth(AuthRoute::signIn)), std::shared_ptr<WebViewModelProtocol>(tutorial())}) {
        Refusal shown;
        int returns = 0;
        model->refusal().subscribe([&](const Refusal& refusal) { shown = refusal; }).disposed(bag);
        model->returnToFirstPage().subscribe([&](rx::Unit) { ++returns; }).disposed(bag);
        send(model, WebViewAction::didStartLoad());
        send(model, WebViewAction::didFinishLoad(failed));
        ASSERT_TRUE(shown) << "a failure of the user's own service or of nobody's";
        // The notice names only scheme, host and port, without the path of the page that failed.
        EXPECT_EQ(shown->toStdString(), "Velora could not load the account page from http://127.0.0.1:8470.");
        send(model, WebViewAction::didStartLoad());
        send(model, WebViewAction::didFinishLoad(foreign));
        ASSERT_TRUE(shown);
        // The port is 8471, from the address the redirect led to, and not 8470, which was asked
        // for first.
        EXPECT_EQ(shown->toStdString(), "The account service at http://127.0.0.1:8471 is run by another user of this "
                                        "computer, not by you. Velora shows none of its pages and sends it nothing you type.");
        send(model, WebViewAction::didStartLoad());
        // The start of a load is enough to take the notice away, before its result is known.
        EXPECT_EQ(shown, std::nullopt);
        send(model, WebViewAction::didFinishLoad(foreign));
        send(model, WebViewAction::cancel());
        // A model may leave by a step of the router or by returning to its first page. The sum
        // accepts either, but not both and not none.
        EXPECT_EQ(returns + router->backSteps, 1) << "Back leaves the refusal once";
        // Both rounds share the router, so its step must not count towards the next sum.
        router->backSteps = 0;
    }
}

TEST_F(WebModels, WithoutTheWebEngineLibraryAPageSaysItCannotBeShownAndEscapeStillCloses)
{
    QStringList lines;
    const ConsoleSink previous = setConsoleSink([&](const QString& line) { lines << line; });
    // A library that cannot be found gives a null maker and one console line, with no exception to
    // catch.
    EXPECT_EQ(loadWebViewControllerMaker("libvelora_no_such_engine.so"), nullptr);
    // Restored before the checks, because a failing ASSERT leaves the test at once and would skip
    // this line.
    setConsoleSink(previous);
    ASSERT_EQ(lines.size(), 1);
    // Only the start is compared, since the rest of the line is the reason for the failure and may
    // differ between systems.
    EXPECT_TRUE(lines[0].startsWith("Cannot load the web engine library libvelora_no_such_engine.so: ")) << lines[0].toStdString();

    auto page = makeUnavailableWebPage(auth(AuthRoute::signIn));
    QWidget* view = page->view();
    auto* label = view->findChild<QLabel*>();
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "This page cannot be shown.");
    view->show();
    // QApplication::focusWidget() needs an active window, so the view is activated before the
    // focus is set.
    QApplication::setActiveWindow(view);
    page->initialFirstResponder()->setFocus();
    // The key goes to whichever widget has the focus, so the page's own first responder has to
    // pass Escape on to the model.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(router->backSteps, 1);
}

} // namespace
