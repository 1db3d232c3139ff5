/*
 * Checks the order in which view controllers hear that their views appear and disappear, and how
 * controllers load, own and give up views and children. The appearance tests share a fixture whose
 * controllers write to one log, so a single list shows the order across window, container and
 * children. Clearing the log after the setup leaves only what the next step causes. The later
 * tests use controllers without a window and look at loading, ownership, containment, layout and
 * the first responder.
 */
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "RecordingController.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include "Printers.h"

#include <gtest/gtest.h>

using namespace velora;
using velora::test::RecordingController;

namespace {

// A container that shows one of its children at a time, as a stack or a tab view does; it moves
// the children through transitions only while it is on screen itself.
class SwitchingContainer : public RecordingController {
public:
    using RecordingController::RecordingController;

    // Both begin calls come before the views are swapped and both end calls after, so each
    // controller hears "will" with the old arrangement and "did" with the new one. Off screen only
    // the views are swapped: the container's own later transition then takes the child along. The
    // previous controller stays a child; only its view leaves.
    void show(const std::shared_ptr<kit::ViewController>& next)
    {
        const auto previous = shown_;
        // Read once, so that the begin and end calls below are made as pairs.
        const bool onScreen = appearance() == Appearance::Appeared;
        addChildViewController(next);
        if (previous && onScreen)
            previous->beginAppearanceTransition(false);
        if (onScreen)
            next->beginAppearanceTransition(true);
        if (previous)
            previous->view()->setParent(nullptr);
        view()->layout()->addWidget(next->view());
        next->view()->show();
        if (previous && onScreen)
            previous->endAppearanceTransition();
        if (onScreen)
            next->endAppearanceTransition();
        shown_ = next;
    }

protected:
    // The layout is made with the view because show() adds children's views to it.
    void loadView() override { setView(new QWidget); new QVBoxLayout(view()); }

private:
    std::shared_ptr<kit::ViewController> shown_;
};

struct Appearance : ::testing::Test {
    // Declared first and so destroyed last: the controllers write to it for as long as they live.
    QStringList log;
    std::shared_ptr<SwitchingContainer> container = std::make_shared<SwitchingContainer>("box", log);
    std::shared_ptr<RecordingController> a = std::make_shared<RecordingController>("a", log);
    std::shared_ptr<RecordingController> b = std::make_shared<RecordingController>("b", log);
    kit::Window window{QRect(0, 0, 200, 100)};
};

} // namespace

TEST_F(Appearance, ContainerSwitchingChildrenOrdersTransitionsOncePerChange)
{
    window.setContentViewController(container);
    container->show(a);
    log.clear();

    window.show();
    EXPECT_EQ(log, (QStringList{"box:willAppear", "a:willAppear", "box:didAppear", "a:didAppear"}));
    log.clear();

    container->show(b);
    // b loads between a's willDisappear and its own willAppear, so it is
    // beginAppearanceTransition(true) that loads the view, before show() asks for it.
    EXPECT_EQ(log, (QStringList{"a:willDisappear", "b:didLoad", "b:willAppear", "a:didDisappear", "b:didAppear"}));
    log.clear();

    // The window reports the same state again: nobody hears it twice.
    window.show();
    b->beginAppearanceTransition(true);
    b->endAppearanceTransition();
    EXPECT_TRUE(log.isEmpty()) << log.join(' ').toStdString();

    window.hide();
    // a is still a child of the container, but its view was taken out, so it hears nothing here.
    EXPECT_EQ(log, (QStringList{"box:willDisappear", "b:willDisappear", "box:didDisappear", "b:didDisappear"}));
    EXPECT_EQ(a->appearance(), kit::ViewController::Appearance::Disappeared);
}

TEST_F(Appearance, ChildrenOutsideTheViewStayOutOfTheTransition)
{
    // Adds the controller only; its view is never put into the container's view, so nothing loads
    // it.
    container->addChildViewController(a);
    window.setContentViewController(container);
    window.show();
    EXPECT_EQ(a->appearance(), kit::ViewController::Appearance::Disappeared);
    EXPECT_FALSE(a->isViewLoaded());
    window.hide();
    EXPECT_FALSE(log.contains("a:willDisappear"));
}

TEST_F(Appearance, AWindowThatGoesWhileShownTakesItsContentOffScreen)
{
    auto window = std::make_unique<kit::Window>(QRect(0, 0, 100, 100));
    window->setContentViewController(a);
    window->show();
    // Destroyed without hide(). The fixture still holds a, and its view outlives the window.
    window.reset();
    EXPECT_EQ(a->appearance(), kit::ViewController::Appearance::Disappeared);
    ASSERT_TRUE(a->isViewLoaded());

    // So a later window shows it again.
    log.clear();
    kit::Window next(QRect(0, 0, 100, 100));
    next.setContentViewController(a);
    next.show();
    // No didLoad here: the view from the first window is used again.
    EXPECT_EQ(log, (QStringList{"a:willAppear", "a:didAppear"}));
}

TEST_F(Appearance, ReplacingTheContentOfAVisibleWindow)
{
    window.setContentViewController(a);
    window.show();
    log.clear();
    window.setContentViewController(b);
    EXPECT_EQ(log, (QStringList{"a:willDisappear", "b:didLoad", "b:willAppear", "a:didDisappear", "b:didAppear"}));
    // The replaced controller keeps its view.
    ASSERT_TRUE(a->isViewLoaded());
    EXPECT_EQ(a->view()->parentWidget(), nullptr);
    EXPECT_EQ(window.contentView(), b->view());
}

TEST(ViewController, LoadsItsViewOnceAndRunsViewDidLoadOnce)
{
    QStringList log;
    RecordingController controller("c", log);
    EXPECT_FALSE(controller.isViewLoaded());
    QWidget* view = controller.view();
    EXPECT_EQ(controller.view(), view);
    controller.beginAppearanceTransition(true);
    EXPECT_EQ(controller.loads, 1);
    EXPECT_EQ(log.count("c:didLoad"), 1);
}

TEST(ViewController, AViewSetBeforeUseIsTakenWithoutLoading)
{
    QStringList log;
    RecordingController controller("c", log);
    auto* view = new QWidget;
    controller.setView(view);
    EXPECT_EQ(controller.view(), view);
    EXPECT_EQ(controller.loads, 0);
    EXPECT_TRUE(log.isEmpty());
}

TEST(ViewController, TheControllerDeletesItsViewWhereverItIs)
{
    QWidget host;
    QPointer<QWidget> view;
    {
        kit::ViewController controller;
        view = controller.view();
        view->setParent(&host);
    }
    // host is still alive here, so it was the controller's end that deleted the view, although the
    // view had another parent.
    EXPECT_TRUE(view.isNull());
}

TEST(ViewController, ChildContainment)
{
    auto parent = std::make_shared<kit::ViewController>();
    auto other = std::make_shared<kit::ViewController>();
    std::weak_ptr<kit::ViewController> watch;
    {
        auto child = std::make_shared<kit::ViewController>();
        watch = child;
        // From the end of this block the parent's list alone keeps the child alive.
        parent->addChildViewController(child);
        EXPECT_EQ(child->parentViewController(), parent.get());
        other->addChildViewController(child);
        EXPECT_EQ(child->parentViewController(), other.get());
        EXPECT_TRUE(parent->childViewControllers().empty());
    }
    ASSERT_FALSE(watch.expired());
    // The temporary pointer from lock() keeps the child alive until the call returns; then the
    // last owner is gone.
    watch.lock()->removeFromParentViewController();
    EXPECT_TRUE(other->childViewControllers().empty());
    EXPECT_TRUE(watch.expired());
}

TEST(ViewController, LayoutIsReportedOncePerPass)
{
    struct Counting : kit::ViewController {
        int layouts = 0;
        void viewDidLayout() override { ++layouts; }
    } controller;
    controller.view()->show();
    // Lets the layout pass from showing the view finish before counting starts.
    QCoreApplication::processEvents();
    controller.layouts = 0;
    controller.view()->resize(100, 100);
    controller.view()->resize(120, 100);
    // Two resizes, yet no report until events are processed; then both count as one pass.
    EXPECT_EQ(controller.layouts, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller.layouts, 1);
}

TEST(ViewController, InitialFirstResponderDefaultsToTheRootView)
{
    kit::ViewController controller;
    EXPECT_EQ(controller.initialFirstResponder(), controller.view());
    auto* field = new QWidget(controller.view());
    controller.setInitialFirstResponder(field);
    EXPECT_EQ(controller.initialFirstResponder(), field);
    delete field;
    EXPECT_EQ(controller.initialFirstResponder(), controller.view()) << "held weakly";
}
