/*
 * Drives a popover against a real anchor view in a window and checks where it is placed, which way
 * its arrow turns, how it shows and what closes it. The fixture builds the window, the anchor and
 * the controller on a test scheduler, so animations and timed closing advance when a test moves
 * the clock. It also switches animation off, which lets a test read the result right after
 * presenting; the animation test sets it again for each row of its table.
 */
#include "UI/PopoverController.h"
#include "UI/PopoverWindow.h"
#include "UI/PopoverWindowFrame.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using Direction = PopoverArrowDirection;
using Type = PopoverAnimationType;

namespace {

std::shared_ptr<kit::ViewController> content(QSize size = {200, 100})
{
    auto controller = std::make_shared<kit::ViewController>();
    auto* view = new QWidget;
    view->resize(size);
    controller->setView(view);
    return controller;
}

// An anchor view in a window of `windowFrame`, and a popover of 200 x 100 content (224 x 124
// with the arrow margins).
struct Anchored {
    explicit Anchored(QRect windowFrame = {0, 0, 1200, 900}, QRect anchorFrame = {500, 400, 40, 20})
        : window(windowFrame)
    {
        // Parented to the window, which therefore deletes it. The popover member is declared after
        // the window and destroyed before it, so the anchor normally outlives the popover.
        anchor = new QWidget(&window);
        anchor->setGeometry(anchorFrame);
        window.show();
        window.makeKeyAndOrderFront();
        QApplication::processEvents();
        popover.animates = false;
    }
    void present(Direction direction = Direction::left, bool anchored = false, std::optional<double> duration = {})
    {
        popover.present(QRectF(QPointF(0, 0), QSizeF(anchor->size())), anchor, direction, anchored, duration);
        QApplication::processEvents();
    }
    PopoverWindow& popoverWindow() { return popover.popoverWindow(); }
    bool attached() { return window.childWindows().contains(&popoverWindow()); }

    // Declaration order matters: the scheduler and its scope must be in place before the window
    // and the popover are built, and they are torn down after them.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    kit::Window window;
    QWidget* anchor;
    PopoverController popover{content()};
};

} // namespace

TEST(Popover, FramesSitBesideTheAnchorOppositeTheArrow)
{
    Anchored test;
    test.present();
    // The anchor on screen: where the window's content puts it (the offscreen frame adds a margin).
    const QPoint content = test.window.mapToGlobal(QPoint(0, 0));
    EXPECT_EQ(test.popover.screenRect(), QRectF(500, 400, 40, 20).translated(content));
    // A left arrow puts the popover to the anchor's right: x is 500 + 40 = 540, and y is 400 + 10
    // - 62 = 348, centred on the anchor. An up arrow puts it below, at y 420 and x 520 - 112 =
    // 408. Right and down subtract the popover's own size: 500 - 224 = 276 and 400 - 124 = 276.
    const std::pair<Direction, QRect> cases[] = {
        {Direction::left, {540, 348, 224, 124}},
        {Direction::right, {276, 348, 224, 124}},
        {Direction::up, {408, 420, 224, 124}},
        {Direction::down, {408, 276, 224, 124}},
        {Direction::undefined, {}},
    };
    // The null rectangle for undefined is compared untranslated, since a translation would move
    // its corner and break the match.
    for (const auto& [direction, frame] : cases)
        EXPECT_EQ(test.popover.popoverFrame({200, 100}, direction), frame.isNull() ? frame : frame.translated(content))
            << int(direction);
    EXPECT_EQ(test.popoverWindow().frame(), QRect(540, 348, 224, 124).translated(content));
    // The content fills the frame view inside the arrow margins.
    EXPECT_EQ(test.popoverWindow().popoverContentView()->geometry(), QRect(12, 12, 200, 100));
}

TEST(Popover, TheDirectionFallsBackToTheOppositeThenThePerpendicularSide)
{
    struct Case {
        const char* name;
        QRect window;
        QRect anchor;
        Direction preferred;
        Direction chosen;
    };
    // A popover needs 224 pixels beside the anchor or 124 above or below it. At x 1100 the right
    // side would end at 1140 + 224 = 1364, past 1200, while the left starts at 876. In the window
    // 300 wide neither side fits, so the taller gap wins: the anchor at y 200 has 680 pixels below
    // it against 200 above.
    const Case cases[] = {
        {"the preferred side fits", {0, 0, 1200, 900}, {500, 400, 40, 20}, Direction::left, Direction::left},
        {"no room on the right: the opposite", {0, 0, 1200, 900}, {1100, 400, 40, 20}, Direction::left, Direction::right},
        {"no room above: below", {0, 0, 1200, 900}, {500, 20, 40, 20}, Direction::down, Direction::up},
        {"a narrow window: below, where there is more room", {0, 0, 300, 900}, {130, 200, 40, 20}, Direction::left,
         Direction::up},
        {"a narrow window: above, where there is more room", {0, 0, 300, 900}, {130, 700, 40, 20}, Direction::right,
         Direction::down},
        {"nothing fits: the preferred side", {0, 0, 150, 150}, {50, 50, 40, 20}, Direction::up, Direction::up},
        {"undefined stays undefined", {0, 0, 1200, 900}, {500, 400, 40, 20}, Direction::undefined, Direction::undefined},
    };
    for (const Case& c : cases) {
        Anchored test(c.window, c.anchor);
        test.present(c.preferred);
        EXPECT_EQ(test.popover.arrowDirection(), c.chosen) << c.name;
        if (c.chosen == Direction::undefined) {
            EXPECT_EQ(test.popoverWindow().frame().size(), QSize(0, 0)) << c.name;
        }
    }
}

TEST(Popover, AnimationsShowAndCloseAsTheTypeSays)
{
    struct Case {
        bool animates;
        Type type;
        bool shownAtOnce;
        bool closedAtOnce;
    };
    // The last two columns give the state right after presenting and right after closing. When
    // animated, fadeIn covers the opening alone and fadeOut the closing alone, so each is
    // immediate in the other half.
    const Case cases[] = {
        {false, Type::pop, true, true},          {false, Type::fadeInOut, true, true},
        {true, Type::pop, false, false},         {true, Type::fadeIn, false, true},
        {true, Type::fadeOut, true, false},      {true, Type::fadeInOut, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.animates) + " " + std::to_string(int(c.type));
        Anchored test;
        test.popover.animates = c.animates;
        test.popover.animationType = c.type;
        test.present();
        EXPECT_TRUE(test.popover.isVisible()) << name;
        // Settled means the popover's own window is on screen at full opacity. The controller's
        // isVisible can't tell, as it is already true while the opening animation runs.
        const bool settled = test.popoverWindow().QWidget::isVisible() && test.popoverWindow().alphaValue() == 1;
        EXPECT_EQ(settled, c.shownAtOnce) << name;
        if (c.type == Type::pop && c.animates) {
            EXPECT_TRUE(test.popoverWindow().zoomWindow() && test.popoverWindow().zoomWindow()->isVisible()) << name;
        }
        test.scheduler->advanceBy(1s);
        EXPECT_TRUE(test.popoverWindow().QWidget::isVisible()) << name;
        EXPECT_EQ(test.popoverWindow().alphaValue(), 1) << name;
        EXPECT_EQ(test.popoverWindow().zoomWindow(), nullptr) << name;
        EXPECT_TRUE(test.attached()) << name;

        test.popover.close();
        // An animated close keeps the popover visible until the animation ends, so pop, fadeOut
        // and fadeInOut still report it as shown here.
        EXPECT_EQ(!test.popover.isVisible(), c.closedAtOnce) << name;
        test.scheduler->advanceBy(1s);
        QApplication::processEvents();
        EXPECT_FALSE(test.popover.isVisible()) << name;
        EXPECT_FALSE(test.attached()) << name;
        // Closing hands key status back to the anchor's window and forgets the anchor and its
        // screen rectangle.
        EXPECT_TRUE(test.window.isKeyWindow()) << name;
        EXPECT_EQ(test.popover.positionView(), nullptr) << name;
        EXPECT_EQ(test.popover.screenRect(), QRectF()) << name;
    }
}

TEST(Popover, RecalculatingTheDirectionLeavesTheWindowWhereItIs)
{
    Anchored test;
    test.present(Direction::left, true);
    const QRect frame = test.popoverWindow().frame();
    // Near the right edge the popover no longer fits on the right: the arrow turns.
    test.anchor->move(1100, 400);
    // Taken after the move, because the anchored popover has already followed its view. The
    // recalculation is then the one step that could still shift the window.
    const QRect followed = test.popoverWindow().frame();
    test.popover.recalculateAndResetArrowDirection();
    EXPECT_EQ(test.popover.arrowDirection(), Direction::right);
    EXPECT_EQ(test.popoverWindow().frame(), followed);
    EXPECT_EQ(followed.size(), frame.size());
}

TEST(Popover, ASecondPresentWhileShownChangesNothing)
{
    Anchored test;
    test.present();
    auto* other = new QWidget(&test.window);
    // Both the anchor and the direction differ from the first call, so taking over either one
    // would show.
    other->setGeometry(10, 10, 20, 20);
    test.popover.present(QRectF(0, 0, 20, 20), other, Direction::up, false);
    EXPECT_EQ(test.popover.positionView(), test.anchor);
    EXPECT_EQ(test.popover.arrowDirection(), Direction::left);
}

TEST(Popover, TheClosingRules)
{
    struct Case {
        bool resignsKey;
        bool inactive;
        bool closesOnKeyLoss;
        bool closesOnDeactivation;
    };
    // When both flags are set the key rule wins: the deactivation notice by itself doesn't close
    // the popover. It does so when the second flag alone is set.
    const Case cases[] = {
        {true, false, true, false},
        {true, true, true, false},
        {false, true, false, true},
        {false, false, false, false},
    };
    for (const Case& c : cases) {
        const std::string name = std::to_string(c.resignsKey) + std::to_string(c.inactive);
        {
            Anchored test;
            test.popover.closesWhenPopoverResignsKey = c.resignsKey;
            test.popover.closesWhenApplicationBecomesInactive = c.inactive;
            test.present();
            // Without key status to begin with, the popover would have nothing to lose and the
            // check below would prove nothing.
            ASSERT_TRUE(test.popoverWindow().isKeyWindow()) << name;
            // Another window of the application becomes key: the application stays active.
            test.window.makeKeyAndOrderFront();
            QApplication::processEvents();
            EXPECT_EQ(!test.popover.isVisible(), c.closesOnKeyLoss) << name;
        }
        {
            Anchored test;
            test.popover.closesWhenPopoverResignsKey = c.resignsKey;
            test.popover.closesWhenApplicationBecomesInactive = c.inactive;
            test.present();
            kit::postNotification(kit::notification::applicationDidResignActive, &kit::Application::shared());
            EXPECT_EQ(!test.popover.isVisible(), c.closesOnDeactivation) << name;
        }
    }
}

TEST(Popover, EscapeClosesUnlessSwitchedOff)
{
    for (bool closes : {true, false}) {
        Anchored test;
        test.popover.closesWhenEscapeKeyPressed = closes;
        test.present();
        QTest::keyClick(&test.popoverWindow(), Qt::Key_Escape);
        EXPECT_EQ(test.popover.isVisible(), !closes);
    }
}

TEST(Popover, TheTimedVariantClosesAfterItsDuration)
{
    Anchored test;
    test.present(Direction::left, false, 2.0);
    // 1.9 s and then 0.1 s reach the 2.0 s duration exactly, so the popover must close at that
    // instant and not before 1.9 s.
    test.scheduler->advanceBy(1900ms);
    EXPECT_TRUE(test.popover.isVisible());
    test.scheduler->advanceBy(100ms);
    EXPECT_FALSE(test.popover.isVisible());

    // A controller gone before the time does nothing.
    auto gone = std::make_unique<PopoverController>(content());
    gone->animates = false;
    gone->present(QRectF(0, 0, 40, 20), test.anchor, Direction::left, false, 1.0);
    gone.reset();
    // Passes the 1.0 s deadline of the deleted controller. A callback still pointing at it would
    // touch freed memory here.
    test.scheduler->advanceBy(2s);
}

TEST(Popover, AnAnchoredPopoverFollowsItsViewUntilItLeavesItsSuperview)
{
    Anchored test;
    test.present(Direction::left, true);
    const QRect start = test.popoverWindow().frame();
    test.anchor->move(530, 410);
    EXPECT_EQ(test.popoverWindow().frame(), start.translated(30, 10));
    // The right edge would be at 1190 + 40 = 1230 in a window 1200 wide, so the popover stays at
    // the last place it followed to.
    test.anchor->move(1190, 410);  // partly outside the window's content
    EXPECT_EQ(test.popoverWindow().frame(), start.translated(30, 10));
}

TEST(Popover, ClosingAfterTheAnchorLostItsWindowStillEndsThePopover)
{
    Anchored test;
    test.present(Direction::left, true);
    // The anchor no longer leads to the window, so closing can't rely on finding the window
    // through it.
    test.anchor->setParent(nullptr);
    test.popover.close();
    EXPECT_FALSE(test.popover.isVisible());
    EXPECT_FALSE(test.attached());
    EXPECT_EQ(test.popover.positionView(), nullptr);

    // No observer is left: moving the old anchor moves nothing, and the next present works.
    const QRect frame = test.popoverWindow().frame();
    test.anchor->move(10, 10);
    EXPECT_EQ(test.popoverWindow().frame(), frame);
    test.anchor->setParent(&test.window);
    test.anchor->setGeometry(500, 400, 40, 20);
    // Changing a widget's parent hides it, so it has to be shown again before it serves as an
    // anchor.
    test.anchor->show();
    test.present();
    EXPECT_TRUE(test.popover.isVisible());
    EXPECT_EQ(test.popover.positionView(), test.anchor);
    // Deleted while the popover is still open, so the fixture is torn down with its anchor gone.
    // Qt takes the widget off the window's child list, so it isn't deleted twice.
    delete test.anchor;
}

TEST(Popover, ContentAndAppearance)
{
    PopoverController bare;
    EXPECT_EQ(bare.backgroundColor(), QColor(Qt::white));
    EXPECT_EQ(bare.arrowDirection(), Direction::undefined);
    EXPECT_EQ(bare.arrowSize(), QSizeF(23, 12));
    bare.setCornerRadius(3);
    EXPECT_EQ(bare.cornerRadius(), 10);

    Anchored test;
    QWidget* first = test.popoverWindow().popoverContentView();
    const auto kept = test.popover.contentViewController();
    test.popover.setContentViewController(kept);
    EXPECT_EQ(test.popoverWindow().popoverContentView(), first);
    // Removing the controller sets the content size to zero but leaves the old view in place.
    test.popover.setContentViewController(nullptr);
    EXPECT_EQ(test.popover.contentSize(), QSizeF(0, 0));
    EXPECT_EQ(test.popoverWindow().popoverContentView(), first);
    // Negative sides are raised to zero one by one: -5 becomes 0 and 40 is kept.
    test.popover.setContentSize({-5, 40});
    EXPECT_EQ(test.popover.contentSize(), QSizeF(0, 40));

    test.popover.setBorderWidth(2);
    test.popover.setTopHighlightColor(QColor(Qt::blue));
    EXPECT_EQ(test.popoverWindow().frameView()->borderWidth(), 2);
    EXPECT_EQ(test.popover.topHighlightColor(), QColor(Qt::blue));
}
