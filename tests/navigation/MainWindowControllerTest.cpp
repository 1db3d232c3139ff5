/*
 * Drives a main window with clicks, keys, web messages and preference changes, then checks its
 * widgets, the recorded routes and requests, and the sign-in that is held. Shown puts the window
 * on virtual time, so a test calls settle() or advances the scheduler before it reads what a delay
 * brings about. Account messages enter through AccountPage, and the notices they lead to are found
 * with visibleNotice and read with noticeTexts. The tray flag and the feedback dialog belong to
 * the process, so the tests that touch them reset them.
 */
#include "MainWindowFixture.h"

#include "Application/VeloraApplication.h"

#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "account/AuthWebViewModel.h"
#include "account/WebViewController.h"
#include "account/WebViewModelProtocol.h"
#include "Mivakit/Mivakit.h"
#include "data/Repository/RepositoryProtocol.h"
#include "player/QueueServiceProtocol.h"
#include "foundation/NotificationCenter.h"
#include "navigation/MainViewController.h"
#include "kit/ProgressIndicator.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeSecretStore.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The base builds the controller first, then the scheduler and its scope are made, and the
// constructor body shows the window last, so what the showing schedules already runs on virtual
// time. A test that needs a failing or slow store hands in its own.
struct Shown : test::MainWindowFixture {
    explicit Shown(bool firstLaunch = false, std::shared_ptr<SecretStore> secrets = std::make_shared<MemorySecretStore>())
        : MainWindowFixture(firstLaunch, test::sharedFakeContainer(), std::move(secrets))
    {
        controller->showWindow();
        settle();
    }
    void settle()
    {
        // Scheduled work runs first, and the Qt events it posts are then delivered by hand,
        // without an event loop. The second counts against longer limits: after one settle(), a 5
        // s wait has 4 s left.
        scheduler->advanceBy(1s);
        QCoreApplication::sendPostedEvents();
    }
    // Declared ahead of the scope that is built from it: members are built in this order and
    // destroyed in reverse.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
};

using Body = std::optional<QVariantMap>;

Body signInBody(const char* token)
{
    return QVariantMap{{"type", "tokenSignin"}, {"payload", token}};
}

// The tutorial's page of a first launch, the account site's messages posted as from its sign-in page.
struct AccountPage {
    // The cast gives null when no modal is open or when it is another kind of controller. post()
    // uses the page unchecked, so a test asserts that it is not null before posting.
    explicit AccountPage(Shown& shown)
        : page(std::dynamic_pointer_cast<WebViewController>(shown.controller->mainViewController()->modalViewController()))
    {
    }
    void post(const QVariantMap& body) const
    {
        // The message carries an address on the model's first allowed origin, so that it arrives
        // as one from the account site. The list must not be empty, since front() would then have
        // no element to return.
        const QUrl signInPage(page->viewModel()->allowedOrigins().front().toString() + "/signin");
        page->viewModel()->actions().onNext(WebViewAction::receive({{"body", body}}, signInPage));
    }
    std::shared_ptr<WebViewController> page;
};

QWidget* visibleNotice(Shown& shown)
{
    // Null stands both for a notice that was never made and for one that is hidden. isVisible() is
    // also false while a parent is hidden, so the window has to be shown before this can find
    // anything.
    auto* notice = shown.window().findChild<QWidget*>("signInNotice");
    return notice && notice->isVisible() ? notice : nullptr;
}

QString noticeTexts(const QWidget& notice)
{
    // Joining the labels lets a test look for a phrase without knowing which label holds it. A
    // button's caption is left out, because a QAbstractButton is no QLabel.
    QStringList texts;
    for (const QLabel* label : notice.findChildren<QLabel*>())
        texts << label->text();
    return texts.join(' ');
}

} // namespace

TEST(MainWindowController, TheWindowHasItsTabsAndReportsEachShowing)
{
    Shown shown;
    EXPECT_EQ(shown.window().windowTitle(), "Velora");
    EXPECT_EQ(shown.window().minimumSize(), QSize(1000, 600));
    std::vector<QString> names;
    for (auto* button : shown.tabs().buttons())
        names.push_back(button->segment().name);
    EXPECT_EQ(names, (std::vector<QString>{"Explore", "Roll", "Favorites"}));
    EXPECT_EQ(shown.tabs().buttons()[0]->contentColor(), QColor(0x4A, 0x4A, 0x67));
    // Shown has already shown the window once. This second call, on a window that is still up,
    // must be reported as well, which makes two events with the newer one at index 1.
    shown.controller->showWindow();
    EXPECT_EQ(shown.tracker->events().size(), 2u);
    EXPECT_TRUE(std::holds_alternative<TrackerService::AppOpened>(shown.tracker->events()[1]));
}

TEST(MainWindowController, AFirstLaunchOpensTheTutorialAndIgnoresCancelUntilItEnds)
{
    Shown shown(true);
    EXPECT_EQ(shown.routes.back(), Route::tutorial());
    shown.controller->cancel();
    shown.settle();
    EXPECT_EQ(shown.routes.back(), Route::tutorial());
    // The same cancel() that did nothing before now leads to Explore, so the stored flag decides
    // whether the tutorial may be left, not the page that is open.
    shown.preferences->setIsFirstLaunch(false);
    shown.controller->cancel();
    shown.settle();
    EXPECT_EQ(shown.routes.back(), Route::explore());
    EXPECT_EQ(shown.controller->mainViewController()->modalViewController(), nullptr);
}

TEST(MainWindowController, TheTutorialsCloseMessageEndsTheFirstLaunch)
{
    Shown shown(true);
    shown.window().makeKeyAndOrderFront();
    auto modal = std::dynamic_pointer_cast<WebViewController>(shown.controller->mainViewController()->modalViewController());
    ASSERT_NE(modal, nullptr);
    // Unlike the messages of AccountPage, this one is given no page address. The flag is read
    // right after it without settle(), so the preference has to change within the call.
    modal->viewModel()->actions().onNext(WebViewAction::receive({{"body", QVariantMap{{"type", "windowClose"}}}}));
    EXPECT_FALSE(shown.preferences->isFirstLaunch());
    // The page steps back through the program's router; this window's own router goes back on cancel.
    shown.controller->cancel();
    shown.settle();
    EXPECT_EQ(shown.routes.back(), Route::explore());
}

// The keyring may be absent, refuse the write, or hold it unanswered: each time the sign-in lasts
// only for this session, and the user hears so once, as soon as the store answers or its 5 s run out.
TEST(MainWindowController, ASignInTheKeyringDoesNotKeepIsToldOnceOverThePageAndNeverWhenItDoes)
{
    const auto signIn = signInBody;
    struct Step {
        const char* name;
        // Posted by the account site's page in the tutorial; none: OK is clicked.
        Body body;
        // When the keyring does not keep the token.
        bool shown;
    };
    // The steps run in order on one window. The first token brings the notice and a repeat leaves
    // it up; after OK neither that token nor a renewed one brings it back. Signing out ends that,
    // so the second token makes the notice due anew.
    const Step steps[] = {
        {"signing in", signIn("first"), true},
        {"the signed-in page posting the token again", signIn("first"), true},
        {"OK", std::nullopt, false},
        {"the token once more, from a later page", signIn("first"), false},
        {"a renewed token while signed in", signIn("renewed"), false},
        {"signing out", QVariantMap{{"type", "userLogout"}}, false},
        {"signing in again", signIn("second"), true},
    };
    enum class Keyring { keeps, absent, refuses, silent };
    struct Case {
        const char* name;
        Keyring keyring;
        // What the notice says.
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"a keyring that keeps it", Keyring::keeps, {}},
        {"no keyring", Keyring::absent, {"until Velora quits", "Secret Service", "GNOME Keyring", "KWallet"}},
        {"a keyring that refuses the write", Keyring::refuses,
         {"not kept by your keyring", "refused or did not answer", "Unless it keeps your sign-in later"}},
        {"a keyring that never answers", Keyring::silent,
         {"not kept by your keyring", "refused or did not answer", "Unless it keeps your sign-in later"}},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto secrets = std::make_shared<test::FakeSecretStore>();
        // The store's behaviour is set before Shown builds the preferences over it. Only the
        // absent case says that nothing is kept beyond the session; the others differ in what
        // becomes of a write.
        secrets->setKeepsBeyondSession(each.keyring != Keyring::absent);
        secrets->refuseWrites(each.keyring == Keyring::refuses);
        if (each.keyring == Keyring::silent)
            secrets->closeGate();
        Shown shown(true, secrets);
        const AccountPage page(shown);
        ASSERT_NE(page.page, nullptr);
        EXPECT_EQ(visibleNotice(shown), nullptr) << "before any sign-in";
        for (const Step& step : steps) {
            // Taken before the step acts, so that the 5 s wait below runs only for a notice still
            // to come. On the second step the first one's notice is already up, and expecting none
            // at 4.9 s would fail.
            const bool shownBefore = visibleNotice(shown) != nullptr;
            if (step.body) {
                page.post(*step.body);
            } else if (QWidget* notice = visibleNotice(shown)) {
                // With a keyring that keeps the token there is no notice at the OK step, so
                // nothing is clicked and the step only checks that none appears.
                QTest::mouseClick(notice->findChild<QAbstractButton*>("dismissSignInNotice"), Qt::LeftButton);
            }
            shown.settle();
            const bool expected = step.shown && each.keyring != Keyring::keeps;
            if (each.keyring == Keyring::silent && expected && !shownBefore) {
                // The store's answer is awaited 5 s, the window meanwhile going on.
                shown.scheduler->advanceBy(3900ms);
                QCoreApplication::sendPostedEvents();
                // settle() took 1 s and the advance 3.9 s, so at 4.9 s there must be no notice
                // yet; the next 100 ms reach 5.0 s and bring it.
                EXPECT_EQ(visibleNotice(shown), nullptr) << step.name << ": before the store's time ran out";
                shown.scheduler->advanceBy(100ms);
                QCoreApplication::sendPostedEvents();
            }
            QWidget* notice = visibleNotice(shown);
            EXPECT_EQ(notice != nullptr, expected) << step.name;
            if (!notice)
                continue;
            const QString said = noticeTexts(*notice);
            for (const char* part : each.says)
                EXPECT_TRUE(said.contains(part)) << step.name << ": " << said.toStdString();
            // Over the page it was signed in on, not under it.
            QWidget* top = shown.window().childAt(notice->mapTo(&shown.window(), notice->rect().center()));
            // childAt() gives the topmost child at the notice's centre, which may be the notice or
            // a label inside it, so both are accepted. A web page found there would mean that the
            // notice is covered.
            EXPECT_TRUE(top == notice || notice->isAncestorOf(top)) << step.name;
        }
        // The sign-ins are this session's, whatever the keyring did.
        EXPECT_EQ(shown.preferences->token(), QStringLiteral("second"));
    }
}

// A keyring whose own dialog the user answers after its time ran out: the notice first says only
// what holds until it answers, never that the sign-in lasts until Velora quits, and then that it is
// kept after all, also when it was put away meanwhile. After a sign-out the late answer shows nothing.
TEST(MainWindowController, ASignInTheKeyringKeepsLateCorrectsTheNotice)
{
    enum class Meanwhile { nothing, ok, signOut };
    struct Case {
        const char* name;
        // After the sign-in.
        std::chrono::seconds answersAfter;
        Meanwhile meanwhile;
        bool corrected;
    };
    const Case cases[] = {
        {"answered at 8 s", 8s, Meanwhile::nothing, true},
        {"answered at 30 s, after OK", 30s, Meanwhile::ok, true},
        {"answered at 8 s, after signing out", 8s, Meanwhile::signOut, false},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        auto secrets = std::make_shared<test::FakeSecretStore>();
        Shown shown(true, secrets);
        const AccountPage page(shown);
        ASSERT_NE(page.page, nullptr);
        // Set once the window is up, so that the delay concerns the sign-in posted next and not
        // what the start asks of the store.
        secrets->answerAfter(each.answersAfter);
        page.post(*signInBody("first"));
        shown.settle();
        shown.scheduler->advanceBy(4s);
        QCoreApplication::sendPostedEvents();
        // This pointer serves for the rest of the case. Later comparisons demand the same widget,
        // not just some notice, and its texts are read at the end even when it is hidden, so
        // hiding must not destroy it.
        QWidget* notice = visibleNotice(shown);
        ASSERT_NE(notice, nullptr) << "the store's 5 s ran out";
        EXPECT_FALSE(noticeTexts(*notice).contains("until Velora quits"))
            << "a notice the keyring's late answer takes back: " << noticeTexts(*notice).toStdString();
        EXPECT_TRUE(noticeTexts(*notice).contains("Unless it keeps your sign-in later")) << noticeTexts(*notice).toStdString();
        if (each.meanwhile == Meanwhile::ok)
            QTest::mouseClick(notice->findChild<QAbstractButton*>("dismissSignInNotice"), Qt::LeftButton);
        else if (each.meanwhile == Meanwhile::signOut)
            page.post({{"type", "userLogout"}});
        shown.settle();
        EXPECT_EQ(visibleNotice(shown), each.meanwhile == Meanwhile::nothing ? notice : nullptr);

        // By now 1 + 4 + 1 = 6 s have passed. The rest is 2 s for an answer at 8 s and 24 s for
        // one at 30 s, so the clock stops exactly when the answer is due. A row below 6 s would
        // make this step negative.
        shown.scheduler->advanceBy(each.answersAfter - 6s);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(visibleNotice(shown), each.corrected ? notice : nullptr);
        const QString said = noticeTexts(*notice);
        if (each.corrected) {
            EXPECT_TRUE(said.contains("Sign-in kept")) << said.toStdString();
            EXPECT_TRUE(said.contains("kept your sign-in after all")) << said.toStdString();
            EXPECT_FALSE(said.contains("until Velora quits")) << said.toStdString();
        }
        // The late answer changes what the notice says, not the session: the token stays as it
        // was, and after a sign-out it stays absent.
        EXPECT_EQ(shown.preferences->token(), each.meanwhile == Meanwhile::signOut ? std::nullopt
                                                                                    : std::optional(QStringLiteral("first")));
    }
}

// The keyring's unlock prompt dismissed at start: the run starts signed out, the kept sign-in stays
// in the keyring for the next start, and the notice says so and how to keep it, until a sign-in.
TEST(MainWindowController, AKeyringLeftLockedAtStartSaysTheRunIsSignedOutAndHowToKeepTheSignIn)
{
    auto secrets = std::make_shared<test::FakeSecretStore>();
    secrets->put(QStringLiteral("token"), QStringLiteral("kept"));
    // The token is stored and reads are refused before Shown exists, because the start itself is
    // under test. A refusal set later could come after the token had been read.
    secrets->refuseReads(true);
    Shown shown(false, secrets);
    QWidget* notice = visibleNotice(shown);
    ASSERT_NE(notice, nullptr) << "nothing says why the run is signed out";
    const QString said = noticeTexts(*notice);
    for (const char* part : {"Started signed out", "unlock your keyring when Velora next starts", "sign in again now"})
        EXPECT_TRUE(said.contains(part)) << said.toStdString();
    EXPECT_EQ(shown.preferences->token(), std::nullopt);
    // The session has no token while the store still holds the old one. Clearing the store after a
    // failed read would lose the sign-in for the next start.
    EXPECT_EQ(secrets->stored(QStringLiteral("token")), QStringLiteral("kept"));

    shown.preferences->setToken(QStringLiteral("fresh"));
    shown.settle();
    EXPECT_EQ(visibleNotice(shown), nullptr) << "the sign-in made now is kept";
}

// The catalogue refusing the token signs out and says why, and whether a change was lost; a token
// refused after a newer sign-in ends nothing.
TEST(MainWindowController, ARefusedTokenEndsTheSignInWithANoticeOnlyWhileItIsTheOneHeld)
{
    Shown shown(false, std::make_shared<test::FakeSecretStore>());
    shown.preferences->setToken(QStringLiteral("new"));
    shown.settle();
    // The refusal names the token it is about. Here that is the old one while the new one is held,
    // so nothing may change, even with the loss value that reports a lost change.
    shown.preferences->endSignIn(QStringLiteral("old"), SignInLoss::endedElsewhereChangeLost);
    shown.settle();
    EXPECT_EQ(shown.preferences->token(), QStringLiteral("new"));
    EXPECT_EQ(visibleNotice(shown), nullptr);

    for (const auto loss : {SignInLoss::endedElsewhere, SignInLoss::endedElsewhereChangeLost}) {
        // Each pass signs in again because the one before ended the sign-in; otherwise the refusal
        // would name a token no longer held and bring no notice.
        shown.preferences->setToken(QStringLiteral("new"));
        shown.settle();
        shown.preferences->endSignIn(QStringLiteral("new"), loss);
        shown.settle();
        EXPECT_EQ(shown.preferences->token(), std::nullopt);
        QWidget* notice = visibleNotice(shown);
        ASSERT_NE(notice, nullptr);
        const QString said = noticeTexts(*notice);
        EXPECT_TRUE(said.contains("ended on this computer because your account changed elsewhere")) << said.toStdString();
        EXPECT_EQ(said.contains("was not kept"), loss == SignInLoss::endedElsewhereChangeLost) << said.toStdString();
        // The likes are named as the tab that shows them.
        EXPECT_TRUE(said.contains("your Favorites")) << said.toStdString();
        EXPECT_FALSE(said.contains("favourites")) << said.toStdString();
        QTest::mouseClick(notice->findChild<QAbstractButton*>("dismissSignInNotice"), Qt::LeftButton);
        shown.settle();
        EXPECT_EQ(visibleNotice(shown), nullptr);
    }
}

// A password change sent from the profile page whose answer never came, made by the service all
// the same: the refusal of the token it ended is said as this computer's own change, not another's.
TEST(MainWindowController, ARefusalAfterAnUnansweredPasswordChangeHereSaysTheChangeWasMadeHere)
{
    Shown shown(false, std::make_shared<test::FakeSecretStore>());
    shown.preferences->setToken(QStringLiteral("held"));
    shown.settle();
    // This view model has no window of its own but shares the preferences of the window under
    // test, so a password change it notes can alter the words of the notice there. Its router
    // source returns null, as the test does not navigate from it.
    auto profile = std::make_shared<AuthWebViewModel>(
        AuthRoute::profile, AuthWebViewModel::Services{shown.reachability, test::sharedFakeContainer().appearance(),
                                                       [] { return std::shared_ptr<RouterProtocol>(); }, shown.preferences, shown.tracker,
                                                       QStringLiteral("http://127.0.0.1:8470/account")});
    profile->actions().onNext(WebViewAction::didStartLoad());
    profile->actions().onNext(WebViewAction::didFinishLoad(WebLoadError{
        QStringLiteral("The page could not be loaded."), std::nullopt,
        QUrl(QStringLiteral("http://127.0.0.1:8470/account/password")), true}));
    shown.settle();

    // The loss value is the one that gives the words about a change made elsewhere in the test
    // above. Here the words must differ, so the notice cannot be chosen from this value alone.
    shown.preferences->endSignIn(QStringLiteral("held"), SignInLoss::endedElsewhere);
    shown.settle();
    QWidget* notice = visibleNotice(shown);
    ASSERT_NE(notice, nullptr);
    const QString said = noticeTexts(*notice);
    EXPECT_FALSE(said.contains("another computer")) << said.toStdString();
    EXPECT_FALSE(said.contains("changed elsewhere")) << said.toStdString();
    EXPECT_TRUE(said.contains("from this computer")) << said.toStdString();
    EXPECT_TRUE(said.contains("bring your Favorites back")) << said.toStdString();
}

// With a tray host the question comes while unanswered; without one a close that would end the
// program without the user having chosen so first brings the dialog that says it does.
TEST(MainWindowController, ClosingAsksOnceUnansweredAndQuitsOnlyWhenTold)
{
    struct Case {
        std::optional<bool> closeMenuApp;
        bool shouldAsk;
        bool trayShown;
        bool closes;
    };
    // With a tray, the close goes ahead once closeMenuApp has a value or shouldAsk is false.
    // Without one, only closeMenuApp true lets it through: the rows {false, true} and {unset,
    // false} close with a tray but bring the question here.
    const Case cases[] = {
        {std::nullopt, true, true, false}, {std::nullopt, false, true, true}, {false, true, true, true},
        {true, true, true, true},          {std::nullopt, true, false, false}, {std::nullopt, false, false, false},
        {false, true, false, false},       {true, true, false, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(testing::Message() << "closeMenuApp " << (each.closeMenuApp ? (*each.closeMenuApp ? "true" : "false") : "unset")
                                        << ", shouldAsk " << each.shouldAsk << ", tray " << each.trayShown);
        Shown shown;
        shown.preferences->setCloseMenuApp(each.closeMenuApp);
        shown.preferences->setShouldAskToKeepMenuApp(each.shouldAsk);
        VeloraApplication::instance().trayShown.accept(each.trayShown);
        // Showing the window may already have recorded requests, so only the growth counts: one
        // for a close that asks, none for a close that goes through.
        const auto before = shown.requests.size();
        EXPECT_EQ(shown.controller->windowShouldClose(shown.window()), each.closes);
        // The flag lives in the application object and outlasts this window, so it goes back to
        // true as soon as the close has been decided.
        VeloraApplication::instance().trayShown.accept(true);
        EXPECT_EQ(shown.requests.size() - before, each.closes ? 0u : 1u);
        if (!each.closes && shown.requests.size() > before) {
            EXPECT_EQ(shown.requests.back(), Route::askToKeepMenuApp());
        }
    }
}

TEST(MainWindowController, EachEditSearchesAtOnceAndCodeNeverEchoes)
{
    Shown shown;
    shown.editor().setFocus();
    QTest::keyClicks(&shown.editor(), "ab");
    QTest::keyClick(&shown.editor(), Qt::Key_Backspace);
    QTest::keyClick(&shown.editor(), Qt::Key_Backspace);
    // Two letters and two backspaces are four edits. Emptying the field counts as a search too,
    // and no virtual time passes between the keys, so a search that waited for a pause in typing
    // would be missing here.
    const auto searches = shown.searches();
    ASSERT_EQ(searches.size(), 4u);
    EXPECT_EQ(searches[0].query, "a");
    EXPECT_EQ(searches[1].query, "ab");
    EXPECT_EQ(searches[2].query, "a");
    EXPECT_EQ(searches[3].query, "");
    EXPECT_FALSE(searches[0].addToSearchField);

    // This request is itself the fifth search on record; if writing its words into the field
    // counted as an edit, there would be a sixth. With false as the second argument the field is
    // left alone, so it still reads "tag" after the search for "other".
    shown.router->moveNext().onNext(Route::search("tag", true));
    EXPECT_EQ(shown.field().stringValue(), "tag");
    EXPECT_EQ(shown.searches().size(), 5u) << "text set from code is no edit";
    shown.router->moveNext().onNext(Route::search("other", false));
    EXPECT_EQ(shown.field().stringValue(), "tag");
}

TEST(MainWindowController, ALongPasteIsOneSearch)
{
    Shown shown;
    QString paste;
    // 100 lines of 99 letters and a line break make 10,000 characters. The check below asks for
    // 9,900, the letters alone, so it holds whether the editor keeps, replaces or drops the
    // breaks.
    for (int line = 0; line < 100; ++line)
        paste += QString(99, QChar(u'a' + line % 26)) + u'\n';
    QGuiApplication::clipboard()->setText(paste);
    shown.editor().setFocus();
    QTest::keyClick(&shown.editor(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(shown.searches().size(), 1u);
    EXPECT_EQ(shown.searches()[0].query.size(), shown.field().stringValue().size());
    EXPECT_GE(shown.searches()[0].query.size(), 9900);
}

TEST(MainWindowController, LeavingTheLastSearchEmptiesTheField)
{
    Shown shown;
    shown.editor().setFocus();
    QTest::keyClicks(&shown.editor(), "cat");
    shown.settle();
    // This move goes through the main view controller, not through the window's router as in other
    // tests, and the field must still follow it.
    shown.controller->mainViewController()->moveNext().onNext(Route::roll());
    shown.settle();
    EXPECT_EQ(shown.field().stringValue(), "");
}

TEST(MainWindowController, TabsAndSearchFollowTheLatestRoute)
{
    struct Case {
        Route route;
        bool tabs;
        bool search;
    };
    const std::vector<Case> cases{
        {Route::collection("c"), true, true},
        {Route::image("i", "c"), true, false},
        {Route::auth(AuthRoute::signIn), false, false},
        {Route::tutorial(), false, false},
        {Route::askToKeepMenuApp(), false, false},
        {Route::categories(), true, true},
    };
    // Each route gets a fresh window, so a dialog left by one row cannot disable the controls for
    // the next. None of these routes is a tab's own, so the tab chosen at the start has to keep
    // its colour.
    for (const auto& each : cases) {
        Shown shown;
        shown.router->moveNext().onNext(each.route);
        shown.settle();
        EXPECT_EQ(shown.tabs().isEnabled(), each.tabs) << each.route.name().toStdString();
        EXPECT_EQ(shown.field().isEnabled(), each.search) << each.route.name().toStdString();
        EXPECT_EQ(shown.tabs().buttons()[0]->contentColor(), QColor(0x4A, 0x4A, 0x67)) << "Explore stays underlined";
    }
}

TEST(MainWindowController, ClickingTheSelectedTabStillAsksForIt)
{
    Shown shown;
    shown.router->moveNext().onNext(Route::collection("c"));
    shown.settle();
    // Explore is still the selected tab while the collection lies over it, so a control that
    // reported only changes of selection would swallow this click. Afterwards the stack holds one
    // controller, the collection being gone.
    QTest::mouseClick(shown.tabs().buttons()[0], Qt::LeftButton);
    shown.settle();
    EXPECT_EQ(shown.requests.back(), Route::explore());
    EXPECT_EQ(shown.controller->mainViewController()->navigationController()->viewControllers().size(), 1u);
    QTest::mouseClick(shown.tabs().buttons()[1], Qt::LeftButton);
    shown.settle();
    EXPECT_EQ(shown.tabs().buttons()[1]->contentColor(), QColor(0x4A, 0x4A, 0x67));
    EXPECT_EQ(shown.tabs().buttons()[0]->contentColor(), QColor(0, 0, 0, 153));
}

TEST(MainWindowController, TheIndicatorTurnsWhileTheNetworkWorks)
{
    Shown shown;
    auto* indicator = shown.window().findChild<kit::ProgressIndicator*>("activityIndicator");
    // Nothing has been sent on the activity subject yet, so the indicator has to rest without
    // waiting for a first value.
    EXPECT_FALSE(indicator->isAnimating());
    shown.activity.onNext(true);
    shown.settle();
    EXPECT_TRUE(indicator->isAnimating());
    shown.activity.onNext(false);
    shown.settle();
    EXPECT_FALSE(indicator->isAnimating());
}

TEST(MainWindowController, TheMenuCommandsAskForTheirPages)
{
    Shown shown;
    // The feedback controller is shared by the process, and a dialog left from earlier would let
    // the null check below pass without anything being shown. Deleting null does nothing.
    delete QDFeedbackController::shared().dialog();
    shown.controller->showFeedbackDialog();
    ASSERT_NE(QDFeedbackController::shared().dialog(), nullptr);
    EXPECT_EQ(QDFeedbackController::shared().dialog()->parentWidget(), &shown.window()) << "attached to this window";
    delete QDFeedbackController::shared().dialog();

    shown.controller->showProfile();
    EXPECT_EQ(shown.requests.back(), Route::auth(AuthRoute::profile));
    shown.controller->showTutorial();
    EXPECT_EQ(shown.requests.back(), Route::tutorial());
}

// Tab reaches the notice's OK; Space or Escape puts the notice away and the keyboard is back
// where it was before it came to the notice; Escape with no notice steps back as before.
TEST(MainWindowController, TheKeyboardPutsTheNoticeAwayAndComesBack)
{
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Escape}) {
        auto secrets = std::make_shared<test::FakeSecretStore>();
        secrets->put(QStringLiteral("token"), QStringLiteral("kept"));
        secrets->refuseReads(true);
        Shown shown(false, secrets);
        QApplication::setActiveWindow(&shown.window());
        // Keyboard focus needs an active window. Without it focusWidget() may be null, and the
        // loop below would send its Tab to no widget.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&shown.window()));
        // Gives Escape a page to step back from; with Explore alone, the check that the notice's
        // Escape steps nowhere could not fail.
        shown.router->moveNext().onNext(Route::collection("c"));
        shown.settle();
        ASSERT_NE(visibleNotice(shown), nullptr);
        shown.editor().setFocus(Qt::TabFocusReason);
        QWidget* ok = shown.window().findChild<QWidget*>("dismissSignInNotice");
        QWidget* before = nullptr;
        // When the loop ends, before is the control that had the focus just ahead of OK. The limit
        // of 40 turns a tab order that never reaches OK into a failed assertion instead of an
        // endless loop.
        for (int step = 0; step < 40 && QApplication::focusWidget() != ok; ++step) {
            before = QApplication::focusWidget();
            QTest::keyClick(before, Qt::Key_Tab);
        }
        ASSERT_EQ(QApplication::focusWidget(), ok) << "Tab never reaches OK";
        QTest::keyClick(ok, key);
        shown.settle();
        EXPECT_EQ(visibleNotice(shown), nullptr) << (key == Qt::Key_Space ? "Space" : "Escape");
        EXPECT_EQ(QApplication::focusWidget(), before) << "the keyboard is back on the control it left for OK";
        shown.editor().setFocus(Qt::TabFocusReason);
        EXPECT_EQ(shown.routes.back(), Route::collection("c")) << "the notice's Escape steps nowhere";
        QTest::keyClick(&shown.editor(), Qt::Key_Escape);
        shown.settle();
        EXPECT_EQ(shown.routes.back(), Route::explore()) << "Escape then steps back";
    }
}

// Return searches the words in the field again, the same ones too (as after a failed search);
// an empty field searches nothing.
TEST(MainWindowController, ReturnSearchesTheSameWordsAgain)
{
    Shown shown;
    shown.editor().setFocus();
    QTest::keyClicks(&shown.editor(), "sea");
    // Typing "sea" makes three searches, one for each edit, so typed is 3 and the two Returns are
    // found at indexes 3 and 4.
    const std::size_t typed = shown.searches().size();
    QTest::keyClick(&shown.editor(), Qt::Key_Return);
    QTest::keyClick(&shown.editor(), Qt::Key_Return);
    const auto searches = shown.searches();
    ASSERT_EQ(searches.size(), typed + 2);
    EXPECT_EQ(searches[typed].query, "sea");
    EXPECT_EQ(searches[typed + 1].query, "sea");

    // Clearing the field from code is no edit and adds no search, so the count could grow only
    // through the Return that follows.
    shown.field().setStringValue({});
    QTest::keyClick(&shown.editor(), Qt::Key_Return);
    EXPECT_EQ(shown.searches().size(), typed + 2);
}

// A change to Favorites that was not kept, or to the Roll that the store could not make, is said
// over every page, in the words given, read whole at 640 px wide, and goes after a while.
TEST(MainWindowController, AChangeNotKeptIsSaidOverThePage)
{
    struct Row {
        QString notification;
        QString words;
        QString said;
    };
    const QString held = QStringLiteral("another program holds the accounts file locked; nothing changed");
    const QString full = QStringLiteral("Store store.sqlite failed to commit: database or disk is full");
    const Row rows[] = {
        {RepositoryProtocol::likeNotKeptNotification, held, "The change to your Favorites was not kept: " + held + "."},
        {QueueServiceProtocol::changeNotMadeNotification, full, "The change to the Roll was not made: " + full + "."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.notification.toStdString());
        Shown shown;
        shown.window().resize(640, 600);
        shown.settle();
        NotificationCenter::defaultCenter().post(row.notification, nullptr, {{QStringLiteral("words"), row.words}});
        // Advancing by 0 ms runs what is due now without using up the notice's time, which the two
        // advances below measure to the millisecond. settle() would take a whole second off it.
        shown.scheduler->advanceBy(0ms);
        auto* notice = shown.window().findChild<QWidget*>("changeNotice");
        ASSERT_NE(notice, nullptr);
        ASSERT_TRUE(notice->isVisible());
        const auto* text = notice->findChild<QLabel*>("changeNoticeText");
        EXPECT_EQ(text->text(), row.said);
        // heightForWidth() is the height that the wrapped text needs at its present width; a lower
        // notice would cut the sentence off.
        EXPECT_GE(notice->height(), text->heightForWidth(text->width())) << "read whole";
        EXPECT_GE(notice->x(), 0);
        EXPECT_LE(notice->geometry().right(), notice->parentWidget()->width());
        shown.scheduler->advanceBy(MainViewController::changeNoticeTime - 1ms);
        EXPECT_TRUE(notice->isVisible());
        shown.scheduler->advanceBy(1ms);
        EXPECT_FALSE(notice->isVisible());
    }
}
