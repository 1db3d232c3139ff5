/*
 * Puts a SegmentedControl under a virtual clock and checks its title colours, sliding underline,
 * size, and what mouse, keyboard and accessibility presses send out. Selections go in through
 * selectedValue() and requests come out of output(). A request moves nothing until its value is
 * fed back in, so the tests push selections themselves or, in the keyboard test, join the two
 * ends. Tabs holds the control, the clock and the list of values asked for; the clock has to be
 * advanced before the underline reaches a newly selected title.
 */
#include "UI/SegmentedControl.h"

#include "kit/ViewAlpha.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;

namespace {

const QColor tint(0x4A, 0x4A, 0x67);
// Black at alpha 153 (0.6 * 255), which is what a title that is not selected is expected to show.
const QColor grey(0, 0, 0, int(0.6 * 255));

struct Tabs {
    explicit Tabs(std::vector<Segment<int>> segments = {{"Explore", tint, 1}, {"Roll", tint, 2}, {"Favorites", tint, 3}})
        : control(std::move(segments))
    {
        control.resize(control.sizeHint());
        control.show();
        control.output().subscribe([this](int value) { clicks.push_back(value); }).disposed(bag);
    }
    QColor titleColor(std::size_t index) const { return control.buttons()[index]->contentColor(); }
    void click(std::size_t index) { QTest::mouseClick(control.buttons()[index], Qt::LeftButton); }
    QRect underline() const { return control.highlightLayer()->geometry(); }
    // The two bottom pixel rows of a title, in the control's own coordinates: a button 20 high
    // gives rows 18 and 19. The buttons sit inside the stack view, so their positions must be
    // mapped before they can be compared with the underline's geometry.
    QRect under(std::size_t index) const
    {
        auto* button = control.buttons()[index];
        return QRect(button->mapTo(&control, QPoint(0, button->height() - 2)), QSize(button->width(), 2));
    }

    // Member order matters here. The scheduler and its scope come before the control, so the
    // control is built and destroyed while they are in place. The bag comes last and is destroyed
    // first, which ends the subscription before the `clicks` it writes to goes away.
    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    SegmentedControl<int> control;
    std::vector<int> clicks;
    rx::DisposeBag bag;
};

} // namespace

TEST(SegmentedControl, TheFirstSegmentStartsUnderlinedInItsColour)
{
    Tabs tabs;
    EXPECT_EQ(tabs.titleColor(0), tint);
    EXPECT_EQ(tabs.titleColor(1), grey);
    EXPECT_EQ(tabs.titleColor(2), grey);
    EXPECT_FALSE(tabs.control.highlightLayer()->isHidden());
    EXPECT_EQ(tabs.underline(), tabs.under(0));
    EXPECT_EQ(tabs.control.highlightLayer()->palette().color(QPalette::Window), tint);
}

TEST(SegmentedControl, ClicksReportValuesAndNeverSelect)
{
    Tabs tabs;
    tabs.click(1);
    tabs.click(0);
    tabs.click(0);
    // Titles 1, 0 and 0 carry the values 2, 1 and 1. The clicks on title 0 are reported although
    // it is already the selected one.
    EXPECT_EQ(tabs.clicks, (std::vector{2, 1, 1}));
    EXPECT_EQ(tabs.underline(), tabs.under(0)) << "a click alone moves nothing";

    // Colours change at once, while the underline takes time: after 100 ms it is strictly between
    // the two titles, and after 300 ms in total it has arrived.
    tabs.control.selectedValue().onNext(2);
    EXPECT_EQ(tabs.titleColor(1), tint);
    EXPECT_EQ(tabs.titleColor(0), grey);
    tabs.scheduler->advanceBy(100ms);
    EXPECT_GT(tabs.underline().x(), tabs.under(0).x()) << "the underline slides";
    EXPECT_LT(tabs.underline().x(), tabs.under(1).x());
    tabs.scheduler->advanceBy(200ms);
    EXPECT_EQ(tabs.underline(), tabs.under(1));
}

TEST(SegmentedControl, RepeatedAndUnknownSelections)
{
    Tabs tabs;
    // Read after construction, so the initial layout is already counted and only a layout caused
    // by the next push could change the number.
    const int layouts = tabs.control.selectionLayouts();
    tabs.control.selectedValue().onNext(1);
    EXPECT_EQ(tabs.control.selectionLayouts(), layouts) << "the selected value again lays nothing out";
    // No segment carries 42. The control then shows no selection at all, rather than keeping the
    // previous title coloured and underlined.
    tabs.control.selectedValue().onNext(42);
    EXPECT_TRUE(tabs.control.highlightLayer()->isHidden());
    for (std::size_t index = 0; index < 3; ++index)
        EXPECT_EQ(tabs.titleColor(index), grey);
}

TEST(SegmentedControl, DisabledTitlesDimAndStaySilent)
{
    Tabs tabs;
    tabs.control.setEnabled(false);
    for (auto* button : tabs.control.buttons())
        EXPECT_DOUBLE_EQ(kit::alphaValue(*button), 0.5);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*tabs.control.highlightLayer()), 0.5);
    tabs.click(1);
    EXPECT_TRUE(tabs.clicks.empty());
    tabs.control.setEnabled(true);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*tabs.control.buttons()[0]), 1);
    EXPECT_DOUBLE_EQ(kit::alphaValue(*tabs.control.highlightLayer()), 1);
    // The same click now reports exactly one value, which also shows that the click made while
    // disabled was dropped and not kept for later.
    tabs.click(1);
    EXPECT_EQ(tabs.clicks, std::vector{2});
}

TEST(SegmentedControl, NewSegmentsSelectTheirFirst)
{
    Tabs tabs;
    // Moves the selection off the first segment beforehand, so the red first title below shows
    // that new segments start a new selection rather than keeping the old value or position.
    tabs.control.selectedValue().onNext(3);
    tabs.control.setSegments({{"A", Qt::red, 7}, {"B", Qt::blue, 8}});
    EXPECT_EQ(tabs.control.buttons().size(), 2u);
    EXPECT_EQ(tabs.titleColor(0), QColor(Qt::red));
    tabs.control.setSegments({});
    EXPECT_TRUE(tabs.control.buttons().empty());
    EXPECT_TRUE(tabs.control.highlightLayer()->isHidden());
}

TEST(SegmentedControl, EqualValuesColourBothAndUnderlineTheLater)
{
    // The starting selection is the first segment's value, 5, and both segments match it. Each
    // title takes its own colour, but there is one underline, and it ends up under the last match.
    Tabs tabs({{"One", Qt::red, 5}, {"Two", Qt::blue, 5}});
    EXPECT_EQ(tabs.titleColor(0), QColor(Qt::red));
    EXPECT_EQ(tabs.titleColor(1), QColor(Qt::blue));
    EXPECT_EQ(tabs.underline(), tabs.under(1));
}

TEST(SegmentedControl, ItsSizeIsTheBoldTitlesWithThirtyBetween)
{
    Tabs tabs;
    const QFontMetricsF metrics(SidebarItemViewConstants::font());
    // Three titles have two gaps of 30, hence 60. Each title's width is rounded up on its own
    // before adding: widths of 50.2, 28.5 and 60.1 would count as 51 + 29 + 61 = 141, where
    // rounding the sum would give 139.
    int width = 60;
    for (const char* title : {"Explore", "Roll", "Favorites"})
        width += int(std::ceil(metrics.horizontalAdvance(QString::fromLatin1(title))));
    EXPECT_EQ(tabs.control.sizeHint(), QSize(width, int(std::ceil(metrics.height() + 4))));
    EXPECT_EQ(SidebarItemViewConstants::font().pixelSize(), 15);
    EXPECT_TRUE(SidebarItemViewConstants::font().bold());
}

TEST(SegmentedControl, TheUnderlineStaysUnderTheTitlesInATallerControl)
{
    // The extra heights include odd ones, which cannot be split into two equal whole-pixel halves
    // above and below the titles.
    for (const int extra : {0, 1, 11, 40}) {
        Tabs tabs;
        tabs.control.resize(tabs.control.sizeHint() + QSize(20, extra));
        EXPECT_EQ(tabs.underline(), tabs.under(0)) << extra;
        // A button's geometry is relative to the stack view, so adding the stack view's position
        // gives control coordinates. This checks the bottom edge without going through under().
        const QRect title = tabs.control.buttons()[0]->geometry().translated(tabs.control.stackView()->pos());
        EXPECT_EQ(tabs.underline().bottom(), title.bottom()) << extra;
        tabs.control.selectedValue().onNext(2);
        tabs.scheduler->advanceBy(300ms);
        EXPECT_EQ(tabs.underline(), tabs.under(1)) << extra;
    }
}

namespace {

QAccessibleInterface* readerOf(QWidget* title)
{
    return QAccessible::queryAccessibleInterface(title);
}

} // namespace

TEST(SegmentedControl, ScreenReadersReadEachTitleAsANamedTabAndWhichIsSelected)
{
    Tabs tabs;
    tabs.control.selectedValue().onNext(2);
    const char* names[] = {"Explore", "Roll", "Favorites"};
    for (std::size_t index = 0; index < 3; ++index) {
        QAccessibleInterface* reader = readerOf(tabs.control.buttons()[index]);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->role(), QAccessible::PageTab) << names[index];
        EXPECT_EQ(reader->text(QAccessible::Name), QString::fromLatin1(names[index]));
        EXPECT_EQ(bool(reader->state().selected), index == 1) << names[index];
        EXPECT_TRUE(reader->state().selectable) << names[index];
    }
    // Presses the third title through its accessibility action. Nothing feeds the answer back, so
    // this checks the request alone and not a change of selection.
    readerOf(tabs.control.buttons()[2])->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(tabs.clicks, std::vector{3}) << "a reader's press asks for the tab as a click does";
}

TEST(SegmentedControl, TheKeyboardReachesTheSelectedTitleAndArrowsAskForItsNeighbours)
{
    // `selected` and `asked` hold segment values, 1 to 3, while `focused` is a button index, 0 to
    // 2. Right from value 1 therefore asks for 2 and focuses index 1.
    struct Case {
        const char* name;
        int selected;
        Qt::Key key;
        std::vector<int> asked;
        std::size_t focused;
        // Whether the owner turns the request down (as the window does while a screen moves in).
        bool refused = false;
    };
    const Case cases[] = {
        {"Right asks for the next", 1, Qt::Key_Right, {2}, 1},
        {"Left asks for the one before", 2, Qt::Key_Left, {1}, 0},
        {"Left on the first stays", 1, Qt::Key_Left, {}, 0},
        {"Right on the last stays", 3, Qt::Key_Right, {}, 2},
        {"End asks for the last", 1, Qt::Key_End, {3}, 2},
        {"Home asks for the first", 3, Qt::Key_Home, {1}, 0},
        {"Return asks for the title itself", 2, Qt::Key_Return, {2}, 1},
        {"Space asks for the title itself", 2, Qt::Key_Space, {2}, 1},
        {"Right turned down leaves the keyboard on the tab shown", 1, Qt::Key_Right, {2}, 0, true},
        {"Left turned down leaves the keyboard on the tab shown", 3, Qt::Key_Left, {2}, 2, true},
    };
    for (const Case& test : cases) {
        Tabs tabs;
        tabs.control.selectedValue().onNext(test.selected);
        // Feeding output back into selectedValue plays an owner that grants each request. Without
        // it the request is still recorded in `clicks`, but the selection stays, and the keyboard
        // has to stay with it.
        if (!test.refused)
            tabs.control.output().subscribe(tabs.control.selectedValue()).disposed(tabs.bag);
        const auto selected = std::size_t(test.selected - 1);
        for (std::size_t index = 0; index < 3; ++index)
            EXPECT_EQ(bool(tabs.control.buttons()[index]->focusPolicy() & Qt::TabFocus), index == selected)
                << test.name << ": only the selected title is a Tab stop";
        // A widget gets keyboard focus only in the active window, so hasFocus() below depends on
        // this.
        QApplication::setActiveWindow(&tabs.control);
        tabs.control.buttons()[selected]->setFocus(Qt::TabFocusReason);
        QTest::keyClick(tabs.control.buttons()[selected], test.key);
        EXPECT_EQ(tabs.clicks, test.asked) << test.name;
        EXPECT_TRUE(tabs.control.buttons()[test.focused]->hasFocus()) << test.name;
        EXPECT_TRUE(tabs.control.buttons()[test.focused]->isSelected()) << test.name << ": the keyboard is on the tab shown";
    }
}

TEST(SegmentedControl, StepsGoRoundTheRowAndADisabledRowAsksNothing)
{
    Tabs tabs;
    // Both steps start from value 1, as no request is fed back: forward asks for 2, and back wraps
    // round to 3. With 3 selected, forward wraps to 1. choose() takes an index, so choose(1) asks
    // for value 2, and choose(7) is out of range and asks for nothing.
    tabs.control.step(1);
    tabs.control.step(-1);
    tabs.control.selectedValue().onNext(3);
    tabs.control.step(1);
    tabs.control.choose(1);
    tabs.control.choose(7);
    EXPECT_EQ(tabs.clicks, (std::vector{2, 3, 1, 2}));
    tabs.control.setEnabled(false);
    tabs.control.step(1);
    tabs.control.choose(0);
    EXPECT_EQ(tabs.clicks.size(), 4u);
    EXPECT_FALSE(tabs.control.buttons()[2]->isEnabled()) << "nor does a disabled title take the keyboard";
}
