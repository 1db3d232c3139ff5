/*
 * Checks popovers in two ways: the placement rule as plain arithmetic on rectangles, and real
 * popovers shown next to widgets of a window. A popover starts out as a tooltip and becomes a
 * picker through setIsTooltip(false), which the tests call before showing it. Its content comes
 * from a view controller, whose view sits in the popover's window while shown and stays with the
 * controller after closing.
 */
#include "kit/Popover.h"
#include "kit/RectEdge.h"
#include "kit/ViewController.h"
#include "kit/Window.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

// Pins the raw numbers, so that reordering the enumerators does not go unnoticed.
TEST(RectEdge, KeepsThePlatformValues)
{
    EXPECT_EQ(int(RectEdge::MinX), 0);
    EXPECT_EQ(int(RectEdge::MinY), 1);
    EXPECT_EQ(int(RectEdge::MaxX), 2);
    EXPECT_EQ(int(RectEdge::MaxY), 3);
}

TEST(RectEdge, PlacesThePopupOnTheSideAndFlipsWhenItDoesNotFit)
{
    const QRect screen(0, 0, 1000, 800);
    const QSize size(100, 40);
    struct Case {
        const char* name;
        QRect anchor;
        RectEdge edge;
        QRect expected;
    };
    // The popup is centred on its anchor: the middle at x 230 less half of 100 gives 180, and the
    // bottom edge gives y 120. At y 770 it would end at 830, past 800, so it flips to 770 - 40 =
    // 730. The anchor at x 960 would give 930 to 1030, so the popup slides back to 900. Ending at
    // exactly 800 still fits.
    const Case cases[] = {
        {"tooltip under its button", {200, 100, 60, 20}, RectEdge::MaxY, {180, 120, 100, 40}},
        {"picker above its button", {200, 100, 60, 20}, RectEdge::MinY, {180, 60, 100, 40}},
        {"left of it", {200, 100, 60, 20}, RectEdge::MinX, {100, 90, 100, 40}},
        {"right of it", {200, 100, 60, 20}, RectEdge::MaxX, {260, 90, 100, 40}},
        {"no room below: above", {200, 770, 60, 20}, RectEdge::MaxY, {180, 730, 100, 40}},
        {"no room above: below", {200, 10, 60, 20}, RectEdge::MinY, {180, 30, 100, 40}},
        {"no room left: right", {50, 100, 60, 20}, RectEdge::MinX, {110, 90, 100, 40}},
        {"no room right: left", {920, 100, 60, 20}, RectEdge::MaxX, {820, 90, 100, 40}},
        {"shifted to stay on screen", {960, 100, 40, 20}, RectEdge::MaxY, {900, 120, 100, 40}},
        {"exactly fits below", {200, 740, 60, 20}, RectEdge::MaxY, {180, 760, 100, 40}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(popupFrame(c.anchor, size, c.edge, screen), c.expected);
    }
}

namespace {

// Has a view of fixed size and notes only the first and last appearance callbacks, enough to see
// one full show and close.
struct Content : ViewController {
    QStringList calls;
    void loadView() override
    {
        auto* view = new QWidget;
        view->resize(120, 30);
        setView(view);
    }
    void viewWillAppear() override { calls << "willAppear"; }
    void viewDidDisappear() override { calls << "didDisappear"; }
};

} // namespace

TEST(Popover, ATooltipByDefaultTakesNeitherFocusNorMouse)
{
    Popover popover;
    EXPECT_TRUE(popover.isTooltip());
    // The test keeps its own share of the controller, so it can read the calls and the view after
    // the popover has closed.
    auto content = std::make_shared<Content>();
    popover.setContentViewController(content);
    Window window(QRect(0, 0, 400, 300));
    auto* button = new QWidget;
    window.setContentView(new QWidget);
    // The button gets its parent before the window is shown, so it becomes visible together with
    // it.
    button->setParent(window.contentView());
    button->setGeometry(100, 50, 80, 24);
    window.show();

    popover.show(button->rect(), button, RectEdge::MaxY);
    ASSERT_TRUE(popover.isShown());
    QWidget* shown = popover.window();
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::ToolTip));
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    // Input is let through at two levels, by the window flag and by the widget attribute checked
    // next, so a tooltip never swallows a click meant for what lies beneath.
    EXPECT_TRUE(shown->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_TRUE(shown->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The button is 24 high, so its local y of 24 is the first row below it, where the popover has
    // to begin.
    const QPoint below = button->mapToGlobal(QPoint(0, button->height()));
    EXPECT_EQ(shown->geometry().top(), below.y());
    EXPECT_EQ(shown->geometry().center().x(), button->mapToGlobal(button->rect().center()).x());
    EXPECT_EQ(content->view()->window(), shown);

    popover.close();
    EXPECT_FALSE(popover.isShown());
    EXPECT_EQ(content->calls, (QStringList{"willAppear", "didDisappear"}));
    // The controller keeps its view for the next show.
    EXPECT_NE(content->view(), nullptr);
    popover.show(button->rect(), button, RectEdge::MaxY);
    EXPECT_TRUE(popover.isShown());
}

TEST(Popover, APickerIsAPopupThatTakesInput)
{
    Popover popover;
    popover.setIsTooltip(false);
    EXPECT_FALSE(popover.isTooltip());
    popover.setContentViewController(std::make_shared<Content>());
    Window window(QRect(0, 0, 400, 300));
    window.show();
    // The rectangle is in the coordinates of the widget passed with it, here the window itself.
    popover.show(QRect(10, 10, 20, 20), &window, RectEdge::MinY);
    ASSERT_TRUE(popover.isShown());
    EXPECT_TRUE(popover.window()->windowFlags().testFlag(Qt::Popup));
    EXPECT_FALSE(popover.window()->testAttribute(Qt::WA_TransparentForMouseEvents));
    // The popover is declared before the window and would be destroyed after it, so it is closed
    // while its anchor still exists.
    popover.close();
}

TEST(Popover, APickerTakesTheKeyboardAndEscapeClosesItGivingTheKeyboardBack)
{
    // The button gives the popover something that can take the keyboard, since a plain QWidget has
    // no focus policy by default. The object name lets the test find it again.
    struct Picker : ViewController {
        void loadView() override
        {
            auto* view = new QWidget;
            auto* choose = new QPushButton(QStringLiteral("Choose"), view);
            choose->setObjectName(QStringLiteral("choose"));
            view->resize(120, 40);
            setView(view);
        }
    };
    Popover popover;
    popover.setIsTooltip(false);
    auto picker = std::make_shared<Picker>();
    popover.setContentViewController(picker);
    bool closed = false;
    QObject::connect(&popover, &Popover::didClose, [&] { closed = true; });
    Window window(QRect(0, 0, 400, 300));
    auto* field = new QLineEdit;
    window.setContentView(field);
    window.show();
    window.activateWindow();
    // Active as the window system has it, not as an earlier test left the application.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The field has the focus before the popover opens, so there is something to give back at the
    // end.
    field->setFocus();

    popover.show(QRect(10, 10, 20, 20), field, RectEdge::MaxY);
    ASSERT_TRUE(popover.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    // Nothing was clicked, so showing the picker alone has moved the focus to its first control.
    EXPECT_EQ(QApplication::focusWidget(), picker->view()->findChild<QWidget*>(QStringLiteral("choose")));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    // Lets events queued by the close run before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(popover.isShown());
    EXPECT_TRUE(closed);
    EXPECT_EQ(QApplication::focusWidget(), field);
}
