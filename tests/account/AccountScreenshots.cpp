/*
 * Brings up the sign-up, sign-in, offline, tutorial, about, share and rating screens and saves a
 * picture of the primary screen at each stop. Web pages are served by a local catalogue server
 * filled with sample data, through a web profile made for it. Pages load in real time, so tests
 * poll for expected words, or wait a fixed while where there are none to look for. The pictures
 * are compared with nothing; a test fails when the words, a window or the saving of a picture
 * fail.
 */
#include "account/AboutWindowController.h"
#include "account/AuthWebViewModel.h"
#include "account/QAAboutCreditsClipView.h"
#include "account/QAAboutCreditsScrollView.h"
#include "account/SharingSource.h"
#include "account/TutorialWebViewModel.h"
#include "account/WebProfile.h"
#include "account/WebView.h"
#include "account/WebViewController.h"
#include "UI/FlatButton.h"

#include "CatalogueServer.h"
#include "LoginItem/LoginItemProtocol.h"
#include "Preferences/RxPreferences.h"
#include "Preferences/UserDefaults.h"
#include "Rate/UI/MasOwnRateBehaviour.h"
#include "Rate/UI/OwnRateViewController.h"
#include "SampleCatalogue.h"
#include "UI/Appearance.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Application.h"
#include "kit/SharingServicePicker.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "support/FakeReachability.h"
#include "support/FakeRouter.h"
#include "support/FakeTrackerService.h"
#include "support/TestSupport.h"
#include "support/WebPageInput.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using velora::test::evaluate;
using velora::test::waitUntil;

namespace {

// Pictures for a person to look at, saved in the working folder.
void shoot(const QString& name)
{
    // Pending events go first, then 150 ms more of running events, so that the last changes are
    // painted and on the screen before it is grabbed.
    QCoreApplication::processEvents();
    QTest::qWait(150);
    // Window 0 stands for the whole screen: whatever else is open on it gets into the picture, and
    // a window outside it does not.
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    // A failed assertion leaves only this function; the calling test is marked as failed but goes
    // on to its next picture. A file of the same name is overwritten.
    ASSERT_TRUE(shot.save(QDir::current().filePath(name + QStringLiteral(".png"))));
}

// Reports itself as off and ignores changes, so the tutorial cannot alter what starts at login on
// the machine running the tests.
struct FakeLoginItem final : LoginItemProtocol {
    bool enable() const override { return false; }
    void setEnable(bool) override {}
};

const QRect shotFrame(60, 40, 760, 540);

struct Screens : ::testing::Test {
    // The steps build on each other: the sample has to be on disk before it is loaded, and the
    // server has to listen before its address is read, since port 0 leaves the choice of a free
    // port open until then.
    Screens()
    {
        catalogue::generateSampleCatalogue(catalogueDir.path());
        server = std::make_unique<catalogue::CatalogueServer>(catalogue::Catalogue::load(catalogueDir.path()));
        server->listen(0);
        // Joined without a slash, so the base URL has to end in one.
        loginPath = server->baseUrl().toString() + QStringLiteral("account");
        // The profile keeps its files below the temporary root, away from the user's own web data.
        profile = WebProfile::make(QStringLiteral("shots"), dirs.root() + QStringLiteral("/web"), server->baseUrl());
    }
    // Runs before the members are destroyed, so deferred deletions happen while the server, the
    // tracker and the directories are still there.
    ~Screens() override { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

    std::shared_ptr<AuthWebViewModel> auth(AuthRoute route)
    {
        // The router is passed as a function that reads the fixture's member when called, so the
        // view model must not ask for it once the fixture is gone.
        return std::make_shared<AuthWebViewModel>(route, AuthWebViewModel::Services{
            reachability, appearance, [this] { return router; }, preferences, tracker, loginPath});
    }
    // Shows `controller` in `window` as the pictures take it.
    static void present(kit::Window& window, const std::shared_ptr<WebViewController>& controller)
    {
        window.setWindowTitle("Velora");
        window.setContentViewController(controller);
        window.show();
    }
    bool shows(QWebEnginePage& page, const QString& text)
    {
        // A page still loading may have no body; the empty text then contains none of the words
        // sought, and waitUntil() simply asks again.
        return evaluate(page, QStringLiteral("document.body ? document.body.innerText : ''")).toString().contains(text);
    }

    // Has to stay first: the preferences below build their path from it while the members are
    // initialised.
    test::TemporaryXdgDirs dirs;
    QTemporaryDir catalogueDir;
    std::unique_ptr<catalogue::CatalogueServer> server;
    QString loginPath;
    // Settings go to a file in the temporary root and secrets stay in memory, so each test starts
    // from fresh preferences and leaves the user's alone.
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<test::FakeReachability> reachability = std::make_shared<test::FakeReachability>(true);
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    std::shared_ptr<test::FakeTrackerService> tracker = std::make_shared<test::FakeTrackerService>();
    QWebEngineProfile* profile = nullptr;
};

// The sign-up page as it answers each fault of a form sent.
TEST_F(Screens, SignUpFaults)
{
    auto controller = std::make_shared<WebViewController>(auth(AuthRoute::signUp), profile);
    kit::Window window(shotFrame);
    present(window, controller);
    QWebEnginePage& page = *controller->webView()->page();
    ASSERT_TRUE(waitUntil([&] { return shows(page, "Create your account"); }, 20s));
    // The view shows once the page has loaded; the cursor is in the name field.
    QTest::qWait(1000);
    shoot("signup");
    // One row for each refused form: the picture's name, the three values to fill in, and the
    // words that show the answer has arrived.
    struct Fault {
        const char* shot;
        QString name;
        const char* password;
        const char* again;
        const char* words;
    };
    // A name the sample already holds, no password, and two passwords one letter apart. Each row
    // waits for different words, so the answer to the row before cannot satisfy the wait by
    // mistake.
    for (const Fault& fault : {Fault{"signup-taken", catalogue::sampleAccountName, "secret", "secret", "That name is taken"},
                               Fault{"signup-no-password", QStringLiteral("newcomer"), "", "", "Choose a password"},
                               Fault{"signup-differing", QStringLiteral("newcomer"), "secret", "secrest", "The passwords differ"}}) {
        // A form's submit() skips the browser's own checks, so even the empty password is sent and
        // the server has to answer it. The values land between single quotes in the script, so
        // they must not contain one. The call returns at once; the wait below is what keeps the
        // rows in order.
        page.runJavaScript(QStringLiteral("document.querySelector('input[name=name]').value = '%1';"
                                          "document.querySelector('input[name=password]').value = '%2';"
                                          "document.querySelector('input[name=again]').value = '%3';"
                                          "document.querySelector('form').submit();")
                               .arg(fault.name, QLatin1String(fault.password), QLatin1String(fault.again)));
        ASSERT_TRUE(waitUntil([&] { return shows(page, QLatin1String(fault.words)); }, 20s)) << fault.shot;
        shoot(QLatin1String(fault.shot));
    }
}

// A name past the limit pasted into sign-up, as it shows in the field and once sent.
TEST_F(Screens, SignUpNamePastTheLimit)
{
    auto controller = std::make_shared<WebViewController>(auth(AuthRoute::signUp), profile);
    kit::Window window(shotFrame);
    present(window, controller);
    QWebEnginePage& page = *controller->webView()->page();
    ASSERT_TRUE(waitUntil([&] { return shows(page, "Create your account"); }, 20s));
    // The paste goes to whichever element has the focus, so it has to wait until that is the name
    // field.
    ASSERT_TRUE(waitUntil([&] { return evaluate(page, "document.activeElement.name").toString() == "name"; }, 20s));
    QGuiApplication::clipboard()->setText(QStringLiteral("a-name-pasted-from-elsewhere-that-runs-on-past-the-limit-of-the-service"));
    // Pasted by key rather than set by script, because a field's length limit holds back what a
    // user enters but not a value a script assigns. Key events go to the view's focus proxy, the
    // child that takes the input for the page.
    QTest::keyClick(controller->webView()->focusProxy(), Qt::Key_V, Qt::ControlModifier);
    // The key reaches the page asynchronously; without this wait the picture could show an empty
    // field.
    ASSERT_TRUE(waitUntil([&] { return !evaluate(page, "document.querySelector('input[name=name]').value").toString().isEmpty(); }, 20s));
    shoot("signup-long-name-pasted");
    // The closing `true` gives the script a plain value to hand back to evaluate().
    evaluate(page, "document.querySelector('input[name=password]').value = 'secret';"
                   "document.querySelector('input[name=again]').value = 'secret';"
                   "document.querySelector('form').submit(); true");
    // Either answer will do, a refused name or a finished sign-up; the picture is there to show
    // which one came.
    ASSERT_TRUE(waitUntil([&] { return shows(page, "Choose a name") || shows(page, "Welcome"); }, 20s));
    shoot("signup-long-name");
}

// Each block has its own scope, so its window is gone before the next picture of the whole screen.
// The order matters as well: the offline block drops the server for good, and the blocks after it
// have to manage without.
TEST_F(Screens, PagesAboutShareAndRating)
{
    {
        auto controller = std::make_shared<WebViewController>(auth(AuthRoute::signIn), profile);
        kit::Window window(shotFrame);
        present(window, controller);
        ASSERT_TRUE(waitUntil([&] { return shows(*controller->webView()->page(), "Sign in to Velora"); }, 20s));
        shoot("account-signin");
    }
    {
        // Offline: neither the network nor the site answers.
        server.reset();
        // Dropping the server does not tell the fake, so the lost network is set separately.
        reachability->setReachable(false);
        auto controller = std::make_shared<WebViewController>(auth(AuthRoute::profile), profile);
        kit::Window window(shotFrame);
        present(window, controller);
        // There are no known words to wait for here, so the page gets a fixed time to settle.
        QTest::qWait(1500);
        shoot("account-offline");
    }
    {
        preferences->setIsFirstLaunch(true);
        auto controller = std::make_shared<WebViewController>(
            std::make_shared<TutorialWebViewModel>(TutorialWebViewModel::Services{
                preferences, std::make_shared<FakeLoginItem>(), tracker, [this] { return router; }, "local", loginPath}),
            profile);
        kit::Window window(shotFrame);
        present(window, controller);
        // These words have to appear with the server gone and the network reported as lost, so the
        // tutorial's opening page may depend on neither.
        ASSERT_TRUE(waitUntil([&] { return shows(*controller->webView()->page(), "Welcome to Velora"); }, 20s));
        shoot("tutorial");
    }
    {
        AboutWindowController about(tracker, {{"Lumo", "Clocks for the desktop", "lumo"},
                                              {"Nilo", "Notes in the menu bar", "nilo"}});
        about.showWindow();
        about.window()->setFrame(QRect(420, 80, about.window()->frame().width(), AboutWindowController::collapsedHeight));
        QTest::qWait(400);
        shoot("about");
        // Switched on directly instead of after the usual delay. At the 20 pixels a second that
        // CreditsScrollerTest.cpp expects, three seconds move the credits by about 60, enough to
        // see beside the picture before.
        about.creditsView->setAutoscrollEnabled(true);
        QTest::qWait(3000);
        shoot("about-credits-moved");
        QTest::mouseClick(about.toggleButton, Qt::LeftButton);
        // Real time for the height to spring open; taken sooner, the picture would catch it
        // halfway.
        QTest::qWait(1500);
        shoot("about-expanded");
        about.close();
    }
    {
        kit::Window window(QRect(200, 150, 420, 260));
        window.setWindowTitle("Share");
        auto* content = new QWidget;
        window.setContentView(content);
        auto* button = new QPushButton(QStringLiteral("Share"), content);
        button->setGeometry(160, 40, 90, 28);
        window.show();
        // The picker is opened from the button, so its window has to be on the screen first.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        SharingSource source(SharingSource::Content::img({"img-1", QStringLiteral("dune")}, {"c1", QStringLiteral("blue-hour")}),
                             TrackerService::Source::preview, tracker);
        kit::SharingServicePicker* picker = source.showPicker(button);
        QTest::qWait(300);
        shoot("share-menu");
        // Closed before the block ends, while the button and the source it was opened with still
        // exist.
        picker->close();
    }
    {
        kit::Window main(QRect(60, 40, 760, 540));
        main.setWindowTitle("Velora");
        main.setContentViewController(std::make_shared<kit::ViewController>());
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        OwnRateViewController::presentRateViewController(std::make_shared<MasOwnRateBehaviour>(tracker), [](OwnRateResult) {});
        QTest::qWait(900);
        shoot("rating");
        // Presenting the rating gives this test no window to hold on to, so it closes every listed
        // window but `main`, which goes with the block.
        for (kit::Window* window : kit::Application::shared().windows())
            if (window != &main)
                window->close();
    }
}

} // namespace
