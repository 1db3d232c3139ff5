/*
 * Drives the main view controller over a real router and checks what its window then shows: the
 * screen stack, modal pages, the Back button, the banner about an unreachable catalogue and the
 * jump to the sign-in page. The fixture joins the router to a fake reachability, a subject for the
 * authorisation and an appearance of its own, and records each route the router reports.
 * Animations and delays run on a test scheduler, so a test sends an event, advances virtual time,
 * and then reads the widgets. Requests enter through the controller or straight through the
 * router, and only the first way is closed during a transition.
 */
#include "support/Contrast.h"
#include "support/FakeContainer.h"
#include "navigation/AnalyticsRouterDecorator.h"
#include "navigation/ControllerFactory.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "navigation/Router.h"
#include "navigation/StrategyFactory.h"

#include "Service/Service.h"
#include "UI/Appearance.h"
#include "UI/FlatButton.h"
#include "animation/Engine.h"
#include "kit/Layer.h"
#include "kit/Image.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "support/FakeReachability.h"
#include "support/FakeTrackerService.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

// The main view controller over a real router, shown in an 800 x 600 window on virtual time.
struct MainScreen {
    // The first flag sets whether the network is there from the start, the second puts the
    // analytics decorator between the controller and the router.
    explicit MainScreen(bool reachable = true, bool decorated = false)
        : reachability(std::make_shared<test::FakeReachability>(reachable))
    {
        auto core = std::make_shared<Router>(std::make_shared<ControllerFactory>(nullptr, &test::sharedFakeContainer()), std::make_shared<StrategyFactory>());
        router = core;
        if (decorated)
            router = std::make_shared<AnalyticsRouterDecorator>(core, std::make_shared<test::FakeTrackerService>());
        // Subscribed before the controller exists, so a route sent while the controller starts is
        // recorded too.
        router->lastRoute().subscribe([this](const Route& route) { routes.push_back(route); }).disposed(bag);
        controller = std::make_shared<MainViewController>(
            MainViewController::Services{router, authorized.asObservable(), reachability, appearance});
        window.setContentViewController(controller);
        window.show();
        // Runs only what is due at once. Longer animations are left to the test, which can then
        // look at the window midway.
        scheduler->advanceBy(1ms);
    }

    QWidget* child(const char* name) const { return controller->view()->findChild<QWidget*>(name); }
    void settle()
    {
        // Two virtual seconds outlast the longest wait these tests measure, 300 ms of transition
        // and half a second of delay. Posted Qt events come after that, so layout work asked for
        // by the last frame is done as well.
        scheduler->advanceBy(2s);
        QCoreApplication::sendPostedEvents();
    }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // Stands above the members that follow, so they are built after the scope and destroyed before
    // it.
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeReachability> reachability;
    std::shared_ptr<Appearance> appearance = std::make_shared<Appearance>();
    rx::PublishSubject<bool> authorized;
    std::shared_ptr<RouterProtocol> router;
    std::vector<Route> routes;
    // The route subscription writes to `routes` through `this`. The bag is declared after that
    // vector and so destroyed before it, which ends the subscription while the vector still
    // exists.
    rx::DisposeBag bag;
    std::shared_ptr<MainViewController> controller;
    // Declared last and so destroyed first, while the controller, the router and the scheduler are
    // still there.
    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
};

} // namespace

TEST(MainViewController, RequestsOfTheWindowAreDroppedWhileATransitionRuns)
{
    MainScreen screen;
    // Starts a push. No virtual time passes until settle(), so the requests below all arrive while
    // it runs.
    screen.controller->moveNext().onNext(Route::collection("c"));
    EXPECT_FALSE(screen.controller->navigationController()->canNavigate());
    screen.controller->moveNext().onNext(Route::categories());
    auto* back = screen.controller->view()->findChild<QAbstractButton*>("backButton");
    // A step back in mid-transition is dropped like the step forward before it. Had either been
    // kept for later, the last route or the stack of two screens would differ after settling.
    screen.controller->moveBack().onNext({});
    screen.settle();
    EXPECT_EQ(screen.routes.back(), Route::collection("c")) << "the router never saw the routes sent mid-transition";
    EXPECT_EQ(screen.controller->navigationController()->viewControllers().size(), 2u);

    QTest::mouseClick(back, Qt::LeftButton);
    screen.settle();
    EXPECT_EQ(screen.routes.back(), Route::explore());
    EXPECT_EQ(screen.controller->navigationController()->viewControllers().size(), 1u);

    screen.controller->moveNext().onNext(Route::collection("c"));
    // A transition is running again, as time has not moved since the line above, but this request
    // goes past the controller and has to get through.
    screen.router->moveNext().onNext(Route::categories());
    EXPECT_EQ(screen.routes.back(), Route::categories()) << "screens sending straight to the router are not held back";
}

TEST(MainViewController, AModalScreenLiesOverTheContentUntilTheNextStep)
{
    MainScreen screen;
    // Taken before the modal screen opens, to show that it leaves the navigation stack alone.
    const auto stack = screen.controller->navigationController()->viewControllers();
    screen.router->moveNext().onNext(Route::tutorial());
    const auto modal = screen.controller->modalViewController();
    ASSERT_NE(modal, nullptr);
    const auto children = screen.controller->view()->children();
    const auto content = children.indexOf(screen.child("contentContainer"));
    // Qt keeps child widgets in stacking order with the lowest first, so the next index after the
    // content is the layer directly above it.
    EXPECT_EQ(children.indexOf(modal->view()), content + 1) << "right above the content";
    EXPECT_EQ(modal->view()->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(modal->parentViewController(), nullptr);
    EXPECT_EQ(screen.controller->navigationController()->viewControllers(), stack);
    // The keyboard focus has to be on the modal view or inside it. With no focus widget at all
    // both halves are false, so lost focus fails too.
    EXPECT_TRUE(screen.window.focusWidget() == modal->view() || modal->view()->isAncestorOf(screen.window.focusWidget()));

    screen.router->moveNext().onNext(Route::collection("c"));
    EXPECT_EQ(screen.controller->modalViewController(), nullptr);
    // The local pointer keeps the modal screen alive after the controller has let it go, so its
    // view can still be asked for its parent.
    EXPECT_EQ(modal->view()->parentWidget(), nullptr);
    EXPECT_FALSE(screen.controller->navigationController()->canNavigate()) << "then the push animates";
}

TEST(MainViewController, AModalPageAppearsAndDisappearsSoAnAccountPageMakesTheBackButtonClose)
{
    MainScreen screen;
    // QIcon has no comparison of its own, so both icons are drawn at 16 x 16 and their pixels
    // compared.
    const auto pictureOf = [](const QIcon& icon) { return icon.pixmap(16, 16).toImage(); };
    // The page sets the appearance of the container, which it reaches once one is built.
    const auto& backImage = Service::shared().appearance()->backImage();
    // Guards the check below: if the picture were the Close one from the start, finding it after
    // the page opens would prove nothing.
    ASSERT_NE(pictureOf(kit::imageNamed("Close")), pictureOf(backImage.value()));
    screen.router->moveNext().onNext(Route::auth(AuthRoute::signIn));
    const auto modal = screen.controller->modalViewController();
    ASSERT_NE(modal, nullptr);
    EXPECT_EQ(modal->appearance(), kit::ViewController::Appearance::Appeared);
    EXPECT_EQ(pictureOf(backImage.value()), pictureOf(kit::imageNamed("Close")));
    // The page changed the container's appearance, while this window listens to the fixture's own,
    // so the value is carried over by hand.
    screen.appearance->backImage().accept(backImage.value());
    screen.scheduler->advanceBy(1ms);
    // Only the picture was passed on, yet the button's words have to follow it.
    EXPECT_EQ(screen.controller->view()->findChild<FlatButton*>("backButton")->title(), "Close");

    screen.router->moveBack().onNext({});
    EXPECT_EQ(screen.controller->modalViewController(), nullptr);
    EXPECT_EQ(modal->appearance(), kit::ViewController::Appearance::Disappeared);
}

// `top` laid over `under` with its alpha.
QColor over(const QColor& top, const QColor& under)
{
    // Each channel becomes top * alpha + under * (1 - alpha): white with alpha 0.25 over black
    // gives 0.25 in all three. The result is opaque, as a contrast ratio needs two solid colours.
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1 - alpha); };
    return QColor::fromRgbF(float(mix(top.redF(), under.redF())), float(mix(top.greenF(), under.greenF())),
                            float(mix(top.blueF(), under.blueF())));
}

TEST(MainViewController, TheBackButtonReadsOverDarkAndLightPages)
{
    MainScreen screen;
    auto* back = screen.controller->view()->findChild<FlatButton*>("backButton");
    ASSERT_NE(back, nullptr);
    // The preview's strip takes the picture's darkest colour; other pages are white.
    for (const QColor& page : {QColor(Qt::black), QColor(0x1f, 0x5a, 0x12), QColor(Qt::white)}) {
        // 4.5 is the least contrast that WCAG level AA asks of normal text. The button's
        // background is blended with the page first, because the page shows through wherever that
        // background is not opaque.
        EXPECT_GE(test::contrastRatio(back->titleColor(), over(back->backgroundColor(), page)), 4.5) << page.name().toStdString();
        EXPECT_GE(test::contrastRatio(back->imageColor(), over(back->backgroundColor(), page)), 4.5) << page.name().toStdString();
        // The highlighted title is measured on the highlighted background, so the button has to
        // stay readable while it is pressed.
        EXPECT_GE(test::contrastRatio(back->highlightedTitleColor(), over(back->highlightedBackgroundColor(), page)), 4.5)
            << page.name().toStdString();
    }
}

TEST(MainViewController, AnAccountPageLeavesTheCloseButtonWhole)
{
    MainScreen screen;
    screen.router->moveNext().onNext(Route::auth(AuthRoute::profile));
    screen.settle();
    const auto modal = screen.controller->modalViewController();
    ASSERT_NE(modal, nullptr);
    // Signed in, the page shows its Close button through the container's appearance; the screen
    // here has an appearance of its own.
    screen.appearance->backImage().accept(Service::shared().appearance()->backImage().value());
    // An account page is modal and pushes nothing onto the stack, so this flag alone holds, and
    // the strip shows when exactly one of the two does.
    screen.appearance->backVisibility().onNext(true);
    screen.settle();
    QWidget* strip = screen.child("buttonContainer");
    ASSERT_TRUE(strip->isVisible());
    auto* close = screen.controller->view()->findChild<FlatButton*>("backButton");
    ASSERT_EQ(close->title(), "Close");
    EXPECT_GE(close->width(), close->sizeHint().width()) << "the longer title fits";
    // geometry() is in the parent's coordinates, so this compares like with like as long as the
    // button sits directly in the strip.
    EXPECT_TRUE(strip->rect().contains(close->geometry()));
    auto* page = modal->view()->findChild<QWidget*>(QStringLiteral("container"));
    ASSERT_NE(page, nullptr) << "the real web page";
    // The page lies deep inside the modal view, so its top is mapped to the main view, where the
    // strip's geometry is measured. QRect::bottom() is the last row inside: a strip at y 0 and 40
    // high has bottom 39, and the page may start at 40.
    const int pageTop = page->mapTo(screen.controller->view(), QPoint(0, 0)).y();
    EXPECT_GE(pageTop, strip->geometry().bottom() + 1) << "the page starts below the button";
}

TEST(MainViewController, TheBackButtonShowsWhenExactlyOneOfReturnableAndBackVisibilityHolds)
{
    struct Case {
        bool returnable;
        bool backVisibility;
        double alpha;
    };
    // All four combinations, each on a new screen. Pushing a collection is what makes a screen
    // returnable; without it the first screen is left, which has nothing to go back to.
    for (const Case& each : {Case{false, false, 0}, Case{true, false, 1}, Case{false, true, 1}, Case{true, true, 0}}) {
        MainScreen screen;
        if (each.returnable)
            screen.router->moveNext().onNext(Route::collection("c"));
        screen.appearance->backVisibility().onNext(each.backVisibility);
        screen.scheduler->advanceBy(350ms);
        auto* container = screen.child("buttonContainer");
        // Midway only the cases that end visible are read; in the others the button may still be
        // fading.
        if (each.alpha > 0) {
            EXPECT_GT(kit::alphaValue(*container), 0.5) << "the fade eases out fast";
        }
        screen.settle();
        EXPECT_DOUBLE_EQ(kit::alphaValue(*container), each.alpha) << each.returnable << each.backVisibility;
        // Fully transparent is not enough: Qt would still send mouse clicks to an unseen widget,
        // so it has to be hidden as well.
        EXPECT_EQ(container->isHidden(), each.alpha == 0);
    }
}

TEST(MainViewController, OnTheFirstScreenTheBackButtonNeverShows)
{
    MainScreen screen;
    auto* container = screen.child("buttonContainer");
    // The steps add up, so the checks fall 0, 100 and 400 ms after the fixture is built, and a
    // button that flashes up at the start is caught. The message names the last step, not the sum.
    for (const auto step : {0ms, 100ms, 300ms}) {
        screen.scheduler->advanceBy(step);
        EXPECT_TRUE(container->isHidden() || kit::alphaValue(*container) == 0) << "after " << step.count() << " ms";
    }
}

TEST(MainViewController, TheBannerSpringsInWhenTheNetworkGoes)
{
    MainScreen screen(true);
    auto* banner = screen.child("issuesView");
    screen.settle();
    EXPECT_TRUE(banner->isHidden());
    // At -50 the banner waits above the window's top edge, and 20 is where it rests once it is
    // out.
    EXPECT_EQ(banner->y(), -50);
    screen.reachability->setReachable(false);
    screen.settle();
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->y(), 20);
    screen.reachability->setReachable(true);
    screen.settle();
    EXPECT_EQ(banner->y(), -50);
    EXPECT_FALSE(banner->isHidden()) << "from then on only its place hides it";

    EXPECT_EQ(banner->geometry().center().x(), screen.controller->view()->rect().center().x()) << "centred";

    // A window that starts without a network has to bring the banner out too, with no change of
    // state to set it off.
    MainScreen offline(false);
    offline.settle();
    EXPECT_FALSE(offline.child("issuesView")->isHidden());
    EXPECT_EQ(offline.child("issuesView")->y(), 20);
}

// The banner says why the catalogue cannot be reached, whole and centred, also when the reason
// changes while it stays out; going back it keeps its words while it slides away.
TEST(MainViewController, TheBannerSaysWhyTheCatalogueCannotBeReached)
{
    MainScreen screen(false);
    auto* banner = screen.child("issuesView");
    auto* text = screen.controller->view()->findChild<QLabel*>("issuesText");
    // The reasons follow one another with no return to a reachable state, so all but the first
    // reach a banner that is already out. Short words come both before and after long ones, so the
    // width has to be worked out anew each time.
    const struct {
        UnreachableReason reason;
        const char* said;
    } steps[] = {
        {UnreachableReason::noNetwork, "No internet connection"},
        {UnreachableReason::serviceNotRunning, "The catalogue service on this computer is not running"},
        {UnreachableReason::serviceOfAnotherUser, "The catalogue service on this computer is another user's"},
        {UnreachableReason::noNetwork, "No internet connection"},
        {UnreachableReason::serviceNotRunning, "The catalogue service on this computer is not running"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.said);
        screen.reachability->setReason(step.reason);
        screen.settle();
        EXPECT_EQ(text->text().toStdString(), step.said);
        EXPECT_GE(text->width(), text->sizeHint().width()) << "whole";
        EXPECT_EQ(banner->geometry().center().x(), screen.controller->view()->rect().center().x()) << "centred";
        EXPECT_EQ(banner->y(), 20);
    }
    screen.reachability->setReachable(true);
    screen.settle();
    EXPECT_EQ(banner->y(), -50);
    // Going back in range must not clear or replace the words of the last step, or they would
    // change in sight while the banner moves.
    EXPECT_EQ(text->text().toStdString(), "The catalogue service on this computer is not running");
}

// A reader hears the banner as an alert saying why, and reads nothing of it while it lies out of
// view above the page: the banner is never hidden there, only moved.
TEST(MainViewController, AReaderHearsTheBannerOnlyWhileItIsInView)
{
    MainScreen screen(true);
    auto* banner = screen.child("issuesView");
    screen.settle();
    const auto read = [&] { return QAccessible::queryAccessibleInterface(banner); };
    // Both conditions count: the banner must not be reported as invisible, and it must offer a
    // child to read. Failing either one means that nothing is heard.
    const auto heard = [&] { return !read()->state().invisible && read()->childCount() > 0; };
    EXPECT_EQ(read()->role(), QAccessible::AlertMessage);
    EXPECT_FALSE(heard());

    // The reason is set while the network still counts as reachable, so the right words are known
    // before the banner is called out.
    screen.reachability->setReason(UnreachableReason::serviceNotRunning);
    screen.reachability->setReachable(false);
    screen.settle();
    ASSERT_EQ(banner->y(), 20);
    EXPECT_TRUE(heard());
    EXPECT_EQ(read()->text(QAccessible::Name), QStringLiteral("The catalogue service on this computer is not running"));

    screen.reachability->setReachable(true);
    screen.settle();
    ASSERT_EQ(banner->y(), -50);
    // Qt reports a hidden widget as invisible by itself. Only a banner that is moved away but not
    // hidden makes the next check mean something.
    ASSERT_FALSE(banner->isHidden());
    EXPECT_FALSE(heard()) << "read while out of view";

    // A second round with another reason shows that the accessible name follows the banner and
    // does not keep its first words.
    screen.reachability->setReason(UnreachableReason::noNetwork);
    screen.reachability->setReachable(false);
    screen.settle();
    EXPECT_TRUE(heard());
    EXPECT_EQ(read()->text(QAccessible::Name), QStringLiteral("No internet connection"));
}

TEST(MainViewController, TheBannerShakesHalfASecondAfterEveryTransitionButTheFirst)
{
    MainScreen screen(false);
    screen.settle();
    auto& layer = kit::Layer::backing(*screen.child("issuesView"));
    // The first transition has had two seconds by now, so a shake that belonged to it would have
    // been set off already.
    EXPECT_EQ(animation::animationForKey(layer, "shakeIssuesView"), nullptr);
    screen.router->moveNext().onNext(Route::collection("c"));
    // The transition takes 300 ms and the delay 500. After 790 ms the shake is still 10 ms away,
    // and the 20 ms below bring the clock to 810, just past it.
    screen.scheduler->advanceBy(300ms + 490ms);
    EXPECT_EQ(animation::animationForKey(layer, "shakeIssuesView"), nullptr);
    screen.scheduler->advanceBy(20ms);
    EXPECT_NE(animation::animationForKey(layer, "shakeIssuesView"), nullptr);
}

TEST(MainViewController, ALostAuthorisationOpensTheSignInPageExceptOnFavoritesAndAccountPages)
{
    struct Case {
        // Empty means that no step is taken and the window stays on its first screen.
        std::optional<Route> route;
        bool redirects;
    };
    const std::vector<Case> cases{
        {std::nullopt, true},
        {Route::collection("c"), true},
        {Route::favorites(), false},
        {Route::auth(AuthRoute::signUp), false},
        {Route::roll(), true},
    };
    for (const auto& each : cases) {
        MainScreen screen;
        if (each.route)
            screen.router->moveNext().onNext(*each.route);
        screen.settle();
        // Taken once the case's own page has opened, so its route is not counted as a redirect.
        const auto before = screen.routes.size();
        // Authorised first and then not, so that the second value is a real loss.
        screen.authorized.onNext(true);
        screen.authorized.onNext(false);
        // A route has to be added and it has to be the sign-in page. The size is compared first,
        // so back() is never called on an empty list.
        const bool redirected = screen.routes.size() > before && screen.routes.back() == Route::auth(AuthRoute::signIn);
        EXPECT_EQ(redirected, each.redirects) << (each.route ? each.route->name().toStdString() : "start");
    }
}

TEST(MainViewController, ALostAuthorisationBeforeAnyStepIsNotDropped)
{
    // Built with the analytics decorator, and no route is requested before the authorisation is
    // lost.
    MainScreen screen(true, true);
    // A single false with no true before it: being signed out from the start has to count as a
    // loss as well.
    screen.authorized.onNext(false);
    // No virtual time passes after the event, so the page has to be there at once.
    EXPECT_NE(screen.controller->modalViewController(), nullptr);
    ASSERT_FALSE(screen.routes.empty());
    EXPECT_EQ(screen.routes.back(), Route::auth(AuthRoute::signIn));
}

TEST(MainViewController, TheRoutersScreensOutliveAWindowThatShowedThem)
{
    auto scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    auto router = std::make_shared<Router>(std::make_shared<ControllerFactory>(), std::make_shared<StrategyFactory>());
    // These services serve both rounds, so the router and its screens live on when a window goes.
    // The authorisation never emits, which keeps sign-in redirects out of the test.
    const MainViewController::Services services{router, rx::Observable<bool>::never(),
                                                std::make_shared<test::FakeReachability>(true), std::make_shared<Appearance>()};
    for (int round = 0; round < 2; ++round) {
        auto window = std::make_unique<kit::Window>(QRect(0, 0, 800, 600), kit::Window::Borderless);
        // The main view controller is handed over and not kept here, and the window goes at the
        // end of each round. The second round therefore starts with a new pair over the old
        // router.
        window->setContentViewController(std::make_shared<MainViewController>(services));
        window->show();
        scheduler->advanceBy(1ms);
        router->moveNext().onNext(Route::tutorial());
        // In the second round the router's first screen has already been shown in a window that is
        // gone. Its view must still be loaded and must now belong to the new window.
        EXPECT_TRUE(router->controllers().front()->isViewLoaded()) << round;
        EXPECT_EQ(router->controllers().front()->view()->window(), window.get()) << round;
    }
}
