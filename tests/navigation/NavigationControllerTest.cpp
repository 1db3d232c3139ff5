#include "navigation/NavigationController/QNNavigationControllerPushTransition.h"
#include "navigation/NavigationController/QNNavigationControllerReplaceTransition.h"
#include "navigation/NavigationController/QNNavigationControllerTransitionContext.h"
#include "navigation/NavigationController/QNNavigationTransitionGroup.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"

#include "animation/Engine.h"
#include "kit/ViewAlpha.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Operation = QNNavigationControllerOperation;

namespace {

// Each call makes a fresh controller, so two screens with the same name are still different
// entries of a stack. The widget starts without a parent, which is why a null parentWidget() later
// means that it is outside the container.
std::shared_ptr<kit::ViewController> screen(const QString& name)
{
    auto controller = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->setObjectName(name);
    controller->setView(view);
    return controller;
}

// A navigation controller shown in an 800 x 600 window on virtual time, recording its hooks.
class Recording final : public QNNavigationController {
public:
    using QNNavigationController::QNNavigationController;
    // Hook calls in the order they came. Tests compare the whole list, so an extra or a swapped
    // call fails as well as a missing one.
    std::vector<QString> hooks;

protected:
    void didUpdateControllers() override { hooks.push_back(QStringLiteral("controllers")); }
    void setIsAnimating(bool animating) override { hooks.push_back(animating ? QStringLiteral("animating") : QStringLiteral("idle")); }
};

// Member order matters here. The scheduler and its scope come first, so the navigation controller
// and the window are built under virtual time; destruction runs backwards, so the window goes
// first and the scope ends only after the controllers are released.
struct Shown {
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<kit::ViewController> root = screen("root");
    std::shared_ptr<Recording> navigation = std::make_shared<Recording>(root);
    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};

    // Showing the window leaves work for the scheduler, and the 1 ms step runs it so that the
    // first appearance is over. The hooks are cleared last, so a test sees only the calls caused
    // by its own steps.
    Shown()
    {
        window.setContentViewController(navigation);
        window.show();
        scheduler->advanceBy(1ms);
        navigation->hooks.clear();
    }
    void advanceTo(std::chrono::milliseconds time) { scheduler->advanceTo(time); }
};

} // namespace

// Samples both slides at their start, middle and end. The container is 800 wide, so the incoming
// view of a push travels from 800 to 0, and the one of a pop from -800 to 0.
TEST(NavigationTransitions, PushAndPopSlideByTheContainerWidth)
{
    Shown shown;
    const auto top = screen("top");
    shown.navigation->pushViewController(top, true);
    // The clock already stands past zero after the fixture's 1 ms step, so the later moments are
    // counted from here and not from zero.
    const auto start = shown.scheduler->clock();
    // No time has passed yet: the push itself places the view at its starting position and inside
    // the container, so it never appears at its final place for a moment.
    EXPECT_EQ(top->view()->x(), 800);
    EXPECT_EQ(top->view()->parentWidget(), shown.navigation->view());
    shown.scheduler->advanceTo(start + 150ms);
    // At an even speed the view would be at exactly 400 after 150 of 300 ms. Being still to the
    // right of that shows the slow start.
    EXPECT_GT(top->view()->x(), 400) << "a push eases in: less than half the way after half the time";
    EXPECT_LT(top->view()->x(), 800);
    EXPECT_LT(shown.root->view()->x(), 0);
    shown.scheduler->advanceTo(start + 300ms);
    EXPECT_EQ(top->view()->x(), 0);
    EXPECT_EQ(shown.root->view()->parentWidget(), nullptr) << "the outgoing view leaves the container at the end";
    EXPECT_TRUE(shown.navigation->canNavigate());

    shown.navigation->popViewControllerAnimated(true);
    const auto popped = shown.scheduler->clock();
    EXPECT_EQ(shown.root->view()->x(), -800);
    shown.scheduler->advanceTo(popped + 150ms);
    // Here the halfway point is -400, and the returning view is already beyond it, while the
    // leaving one has passed 400 on its way out to the right.
    EXPECT_GT(shown.root->view()->x(), -400) << "a pop eases out: more than half the way after half the time";
    EXPECT_GT(top->view()->x(), 400);
    shown.scheduler->advanceTo(popped + 300ms);
    EXPECT_EQ(shown.root->view()->x(), 0);
    EXPECT_EQ(shown.navigation->viewControllers(), std::vector{shown.root});
}

TEST(NavigationTransitions, AReplaceFadesTheIncomingViewInOnTop)
{
    Shown shown;
    const auto next = screen("next");
    // The third argument asks for the focus and the fourth for animation, as the focus tests and
    // the step without animation below show.
    shown.navigation->setViewControllers({next}, Operation::replace, true, true);
    const auto start = shown.scheduler->clock();
    EXPECT_DOUBLE_EQ(kit::alphaValue(*next->view()), 0);
    // Qt paints later children over earlier ones, so being last in the list puts the fading view
    // on top of the outgoing one.
    EXPECT_EQ(shown.navigation->view()->children().last(), next->view());
    shown.scheduler->advanceTo(start + 300ms);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*next->view()), 1);
    EXPECT_EQ(next->view()->geometry(), QRect(0, 0, 800, 600));
}

// The clock is not advanced in this test, so the geometry, the removal of the old view and the
// hooks must all be in place when the call returns.
TEST(NavigationTransitions, AStepWithoutAnimationCompletesBeforeReturning)
{
    Shown shown;
    const auto next = screen("next");
    shown.navigation->setViewControllers({shown.root, next}, Operation::push, false, false);
    EXPECT_EQ(next->view()->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(shown.root->view()->parentWidget(), nullptr);
    // The transition begins and ends inside the call, so "idle" comes before the stack is
    // announced. With animation the stack is announced while the transition still runs.
    EXPECT_EQ(shown.navigation->hooks, (std::vector<QString>{"animating", "idle", "controllers"}));
}

namespace {

// An animator that does nothing over time: it keeps the context it is given and completes only
// when the test calls finish(), with the result chosen at construction.
class FixedAnimator final : public QNNavigationControllerAnimatedTransitioning {
public:
    FixedAnimator(double seconds, bool finishes) : seconds(seconds), finishes(finishes) {}
    double transitionDuration(const TransitionContextPtr&) const override { return seconds; }
    void animateTransition(const TransitionContextPtr& context) override { this->context = context; }
    // Needs animateTransition() to have run first, since the context is null until then.
    void finish() { context->completeTransition(finishes); }
    double seconds;
    bool finishes;
    TransitionContextPtr context;
};

} // namespace

// With members of 0.3 and 0.5 seconds the group lasts 0.5. The first finish leaves the parent
// waiting; the second completes it once. In the round where the longer member reports false, the
// parent gets false although the shorter one reported true.
TEST(NavigationTransitions, AGroupLastsAsItsLongestMemberAndCompletesItsParentOnce)
{
    for (bool secondFinishes : {true, false}) {
        auto short_ = std::make_shared<FixedAnimator>(0.3, true);
        auto long_ = std::make_shared<FixedAnimator>(0.5, secondFinishes);
        auto group = QNNavigationTransitionGroup::groupWithTransitions({short_, long_});
        auto parent = std::make_shared<QNNavigationControllerTransitionContext>();
        std::vector<bool> completions;
        parent->completion = [&](bool finished) { completions.push_back(finished); };
        EXPECT_DOUBLE_EQ(group->transitionDuration(parent), 0.5);
        group->animateTransition(parent);
        short_->finish();
        EXPECT_TRUE(completions.empty());
        long_->finish();
        EXPECT_EQ(completions, std::vector{secondFinishes});
    }
    // With no members the duration is 0, and a null context is accepted.
    EXPECT_DOUBLE_EQ(QNNavigationTransitionGroup({}).transitionDuration(nullptr), 0);
}

// Covers a stack that is set before the controller has a view. Focus and animation are both asked
// for, yet the call only stores the list: no "animating" or "idle" hook, no child controllers and
// no view.
TEST(NavigationController, BeforeItsViewArrivesInAWindowOnlyTheStackChanges)
{
    auto scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope(scheduler);
    auto navigation = std::make_shared<Recording>(screen("root"));
    const std::vector three{screen("a"), screen("b"), screen("c")};
    navigation->setViewControllers(three, Operation::push, true, true);
    EXPECT_EQ(navigation->viewControllers(), three);
    EXPECT_EQ(navigation->hooks, std::vector<QString>{"controllers"});
    EXPECT_TRUE(navigation->childViewControllers().empty());
    EXPECT_FALSE(navigation->isViewCreated());

    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
    window.setContentViewController(navigation);
    window.show();
    scheduler->advanceBy(1ms);
    EXPECT_TRUE(navigation->isViewCreated());
    // Arrival in the window adopts the whole waiting stack as children, not just one screen.
    EXPECT_EQ(navigation->childViewControllers().size(), 3u);
    EXPECT_EQ(three[0]->view()->geometry(), QRect(0, 0, 800, 600)) << "the first appearance shows the root";
    EXPECT_TRUE(navigation->canNavigate());
    EXPECT_EQ(QNNavigationController::of(*three[2]), navigation.get());
    auto nested = screen("nested");
    three[2]->addChildViewController(nested);
    // The nested screen is not in the stack itself; the lookup climbs from it to three[2] and so
    // reaches the navigation controller. A screen without a parent gets null.
    EXPECT_EQ(qn_navigationController(*nested), navigation.get()) << "found through its parent";
    EXPECT_EQ(qn_navigationController(*screen("alone")), nullptr);

    navigation->hooks.clear();
    window.hide();
    window.show();
    EXPECT_TRUE(navigation->hooks.empty()) << "a later arrival does nothing";
}

// Goes through the corner cases on one controller, each step building on the stack the previous
// one left, so their order cannot be changed freely.
TEST(NavigationController, EdgesOfTheStackOperations)
{
    Shown shown;
    auto& navigation = *shown.navigation;

    // An empty list does not leave the stack empty: one controller is put in its place, so
    // topViewController() can be used right after.
    navigation.setViewControllers({}, Operation::replace, false, false);
    ASSERT_EQ(navigation.viewControllers().size(), 1u);
    EXPECT_EQ(navigation.topViewController()->view()->geometry(), QRect(0, 0, 800, 600)) << "a placeholder fills in";

    const std::vector five{screen("1"), screen("2"), screen("3"), screen("4"), screen("5")};
    navigation.setViewControllers(five, Operation::replace, false, false);
    navigation.hooks.clear();
    navigation.setViewControllers(five, Operation::replace, false, true);
    EXPECT_EQ(navigation.hooks, std::vector<QString>{"controllers"}) << "the same top: no transition";

    // Popping to the screen already on top, or to one that is not in the stack, removes nothing
    // and answers an empty list. That differs from the std::nullopt below, which means the pop was
    // refused.
    EXPECT_EQ(navigation.popToViewController(five[4], true), std::vector<ViewControllerPtr>());
    EXPECT_EQ(navigation.popToViewController(screen("stranger"), true), std::vector<ViewControllerPtr>());
    // The removed screens come back in stack order, bottom first: from 1 to 5, popping to 2
    // answers 3, 4, 5 and leaves 1, 2.
    EXPECT_EQ(navigation.popToViewController(five[1], false), (std::vector{five[2], five[3], five[4]}));
    EXPECT_EQ(navigation.viewControllers(), (std::vector{five[0], five[1]}));
    EXPECT_EQ(five[1]->view()->parentWidget(), navigation.view());

    navigation.pushViewController(five[2], true);
    EXPECT_FALSE(navigation.canNavigate());
    // This push is dropped, not queued: the stack stays at the three screens 1, 2, 3, and the pops
    // that follow answer null or std::nullopt without changing it.
    navigation.pushViewController(five[3], true);
    EXPECT_EQ(navigation.popViewControllerAnimated(true), nullptr);
    EXPECT_EQ(navigation.popToRootViewControllerAnimated(true), std::nullopt);
    EXPECT_EQ(navigation.popToViewController(five[0], true), std::nullopt);
    EXPECT_EQ(navigation.viewControllers().size(), 3u) << "refused while a transition runs";
    // The running push needs its full 300 ms before a pop is accepted again.
    shown.scheduler->advanceBy(300ms);
    EXPECT_EQ(navigation.popToRootViewControllerAnimated(false), (std::vector{five[1], five[2]}));
}

TEST(NavigationController, TheIncomingControllerTakesTheFocusOnlyWhenAsked)
{
    Shown shown;
    // QApplication::focusWidget() answers a widget only while one of the program's windows is
    // active, so the window is brought to the front first.
    shown.window.makeKeyAndOrderFront();
    auto makeForm = [] {
        auto controller = std::make_shared<kit::ViewController>();
        auto* view = new QWidget;
        auto* field = new QLineEdit(view);
        field->setObjectName("field");
        controller->setView(view);
        controller->setInitialFirstResponder(field);
        return controller;
    };
    const auto form = makeForm();
    shown.navigation->setViewControllers({form}, Operation::replace, false, false);
    EXPECT_NE(QApplication::focusWidget(), form->view()->findChild<QLineEdit*>("field"));
    const auto other = makeForm();
    shown.navigation->setViewControllers({other}, Operation::replace, true, false);
    // Asks the window and not the application: a window remembers its focus widget even while it
    // is not active.
    EXPECT_EQ(shown.window.focusWidget(), other->view()->findChild<QLineEdit*>("field"));
}

// A screen that names no first responder gives the keyboard to the first control Tab reaches in
// it, which a screen reader names and the focus ring shows, not to its bare root; one with no
// control leaves the keyboard where it was.
TEST(NavigationController, TheIncomingScreenGivesTheKeyboardToItsFirstControlOrLeavesItWhereItWas)
{
    Shown shown;
    shown.window.makeKeyAndOrderFront();
    // A child of the window and not of the container, so replacing screens never removes it and it
    // can hold the keyboard between the two steps.
    auto* outside = new QLineEdit(&shown.window);
    outside->show();
    const auto withButton = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    new QLabel(QStringLiteral("Your Roll"), view);
    auto* button = new QPushButton(QStringLiteral("Play"), view);
    // A button's default focus policy comes from the style, so it is set here to make Tab reach it
    // everywhere. The label before it takes no focus and must be passed over.
    button->setFocusPolicy(Qt::TabFocus);
    withButton->setView(view);
    shown.navigation->setViewControllers({withButton}, Operation::replace, true, false);
    EXPECT_EQ(shown.window.focusWidget(), button);

    // The first replacement moved the keyboard to the button, so it is put back here to give the
    // bare screen something to leave alone.
    outside->setFocus(Qt::TabFocusReason);
    const auto bare = std::make_shared<kit::ViewController>();
    bare->setView(new QWidget);
    shown.navigation->setViewControllers({bare}, Operation::replace, true, false);
    EXPECT_EQ(shown.window.focusWidget(), outside) << "the keyboard went to a container no reader can name";
}

namespace {

// Records how many children the container has at the moment each step is reported as shown, and
// offers a fade for whatever operation it is asked about.
class CountingDelegate final : public QNNavigationControllerDelegate {
public:
    void didShowViewController(QNNavigationController& navigation, kit::ViewController&, bool) override
    {
        shown.push_back(navigation.view()->children().size());
    }
    AnimatorPtr animationControllerForOperation(QNNavigationController&, Operation, kit::ViewController*,
                                                kit::ViewController&) override
    {
        return std::make_shared<QNNavigationControllerReplaceTransition>();
    }
    std::vector<qsizetype> shown;
};

// A screen that brings its own animator for the step that leaves it: always a push slide, even
// when the operation is a replace.
class SlidingAway final : public kit::ViewController, public QNNavigationControllerAnimatorSource {
public:
    AnimatorPtr animationControllerForOperation(QNNavigationController&, Operation, kit::ViewController&) override
    {
        return QNNavigationControllerPushTransition::transitionWithPush(true);
    }
};

} // namespace

// The order of choice is the outgoing controller's animator, then the delegate's, then the default
// one. Start position and opacity tell them apart: a slide starts at x 800 with opacity 1, a fade
// at x 0 with opacity 0.
TEST(NavigationController, TheDelegateHearsEachEndAndTheOutgoingAnimatorComesFirst)
{
    Shown shown;
    auto delegate = std::make_shared<CountingDelegate>();
    shown.navigation->setDelegate(delegate);
    auto sliding = std::make_shared<SlidingAway>();
    sliding->setView(new QWidget);
    shown.navigation->setViewControllers({sliding}, Operation::replace, false, false);
    // One child means that only the incoming view is left, so the delegate is told after the
    // cleanup and not before it.
    EXPECT_EQ(delegate->shown, std::vector<qsizetype>{1}) << "after the outgoing view left";
    const auto next = screen("next");
    shown.navigation->setViewControllers({next}, Operation::replace, false, true);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*next->view()), 1) << "the outgoing controller's slide, not a fade";
    EXPECT_EQ(next->view()->x(), 800);
    shown.scheduler->advanceBy(300ms);
    EXPECT_EQ(delegate->shown.size(), 2u);

    // The outgoing screen is now a plain one with no animator of its own, so the delegate's choice
    // is used.
    const auto third = screen("third");
    shown.navigation->setViewControllers({next, third}, Operation::push, false, true);
    EXPECT_EQ(third->view()->x(), 0) << "the delegate's fade, not the default slide";
    EXPECT_DOUBLE_EQ(kit::alphaValue(*third->view()), 0);
}

// Both streams write into one list, which shows how they interleave. An animated step gives
// "true", "2" at once and "false" 300 ms later; one without animation gives "true", "false", "1";
// one that keeps the same top gives only "1".
TEST(ReactiveNavigationController, AnnouncesItsStackAndItsTransitionsInOrder)
{
    Shown shown;
    auto root = screen("root");
    auto navigation = std::make_shared<ReactiveNavigationController>(root);
    std::vector<QString> events;
    rx::DisposeBag bag;
    navigation->controllers()
        .subscribe([&](const std::vector<ViewControllerPtr>& list) { events.push_back(QString::number(list.size())); })
        .disposed(bag);
    navigation->isAnimating().subscribe([&](bool on) { events.push_back(on ? "true" : "false"); }).disposed(bag);
    // Both streams hand a new subscriber their current value at once, so the list is filled before
    // anything happens.
    EXPECT_EQ(events, (std::vector<QString>{"1", "false"}));

    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
    window.setContentViewController(navigation);
    window.show();
    shown.scheduler->advanceBy(1ms);
    events.clear();
    navigation->setViewControllers({root, screen("a")}, Operation::push, true, true);
    EXPECT_EQ(events, (std::vector<QString>{"true", "2"}));
    shown.scheduler->advanceBy(300ms);
    EXPECT_EQ(events.back(), "false");

    events.clear();
    navigation->setViewControllers({root}, Operation::pop, false, false);
    EXPECT_EQ(events, (std::vector<QString>{"true", "false", "1"}));
    events.clear();
    navigation->setViewControllers({root}, Operation::replace, false, false);
    EXPECT_EQ(events, std::vector<QString>{"1"});
}

// The push runs from 0 to 300 ms and the pop from 100 to 400 ms. Observers must see a single true
// and a single false at 400, not an early false when the push ends.
TEST(NavigationController, OverlappingStepsReportIdleOnlyWhenTheLastEnds)
{
    Shown shown;
    auto reactive = std::make_shared<ReactiveNavigationController>(shown.root);
    kit::Window window{QRect(0, 0, 800, 600), kit::Window::Borderless};
    window.setContentViewController(reactive);
    window.show();
    shown.scheduler->advanceBy(1ms);
    std::vector<bool> animating;
    rx::DisposeBag bag;
    // The current value, sent on subscribing, is skipped so that only changes are recorded.
    reactive->isAnimating().skip(1).subscribe([&](bool on) { animating.push_back(on); }).disposed(bag);
    const auto start = shown.scheduler->clock();
    reactive->setViewControllers({shown.root, screen("a")}, Operation::push, false, true);
    shown.scheduler->advanceTo(start + 100ms);
    // Unlike pushViewController(), setViewControllers() is accepted while a transition runs, which
    // is what makes steps overlap.
    reactive->setViewControllers({shown.root}, Operation::pop, false, true);
    shown.scheduler->advanceTo(start + 300ms);
    EXPECT_EQ(animating, std::vector{true});
    EXPECT_FALSE(reactive->canNavigate()) << "the second step still runs";
    shown.scheduler->advanceTo(start + 400ms);
    EXPECT_EQ(animating, (std::vector{true, false}));
    EXPECT_TRUE(reactive->canNavigate());
}

TEST(NavigationController, AViewFadedOutComesBackWhole)
{
    // search -> image -> a tag search reuses the search screen without animation
    Shown shown;
    const auto search = screen("search");
    const auto image = screen("image");
    shown.navigation->setViewControllers({shown.root, search}, Operation::replace, false, false);
    shown.navigation->setViewControllers({shown.root, search, image}, Operation::replace, true, true);
    shown.scheduler->advanceBy(100ms);
    // Interrupts the fade a third of the way, with the view it was leaving as the new top.
    shown.navigation->setViewControllers({shown.root, search}, Operation::replace, false, false);
    // Runs well past the 300 ms of the interrupted fade, so that its end has come too. That late
    // end must neither take the reused view out of the container nor leave it transparent or
    // hidden.
    shown.scheduler->advanceBy(1s);
    EXPECT_EQ(search->view()->parentWidget(), shown.navigation->view());
    EXPECT_FALSE(search->view()->isHidden());
    EXPECT_DOUBLE_EQ(kit::alphaValue(*search->view()), 1);
    EXPECT_EQ(search->view()->geometry(), QRect(0, 0, 800, 600));

    // tab root -> image -> the same tab pops back to its root
    const auto preview = screen("preview");
    shown.navigation->setViewControllers({shown.root}, Operation::replace, false, false);
    shown.navigation->setViewControllers({shown.root, preview}, Operation::replace, true, true);
    shown.scheduler->advanceBy(100ms);
    shown.navigation->setViewControllers({shown.root}, Operation::pop, true, true);
    shown.scheduler->advanceBy(1s);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*shown.root->view()), 1);
    EXPECT_EQ(shown.root->view()->geometry(), QRect(0, 0, 800, 600));
    EXPECT_EQ(preview->view()->parentWidget(), nullptr);
    // The view that left must be opaque again as well, because the same controller can be shown
    // later.
    EXPECT_DOUBLE_EQ(kit::alphaValue(*preview->view()), 1);
}

// The fixture is destroyed at the end of each round, 100 ms into a 300 ms transition. Nothing is
// checked afterwards: the test passes when tearing down the window and the controllers with a step
// still running does no harm.
TEST(NavigationController, GoingAwayMidTransitionEndsQuietly)
{
    for (auto operation : {Operation::push, Operation::replace}) {
        Shown shown;
        shown.navigation->setViewControllers({shown.root, screen("next")}, operation, true, true);
        shown.scheduler->advanceBy(100ms);
        EXPECT_FALSE(shown.navigation->canNavigate());
    }
}
