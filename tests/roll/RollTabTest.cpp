#include "RollTabFixture.h"

#include "Menu/RotateIntervalMenu.h"
#include "UI/FlatButton.h"
#include "kit/Button.h"
#include "kit/MenuItem.h"
#include "kit/Printers.h"
#include "kit/Slider.h"
#include "screens/roll/RollSettingsContainer.h"
#include "screens/roll/RollTexts.h"
#include "screens/roll/RollViewControllerSettings.h"
#include "screens/roll/RollViewModelSettings.h"
#include "support/TabWalk.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionSlider>
#include <algorithm>
#include <memory>
#include <ostream>
#include <string>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QPoint& point, std::ostream* out)
{
    *out << '(' << point.x() << ", " << point.y() << ')';
}
QT_END_NAMESPACE

namespace velora {

using namespace std::chrono_literals;

namespace {

// The Roll tab with pictures playing and waiting, paused, its settings panel open.
struct OpenSettings : test::RollTab {
    // At the main window's own width, or at `width` down to what a screen 640 wide leaves it.
    explicit OpenSettings(int width = 0)
    {
        if (width)
            narrowTo(width);
        open();
        roll.player->changesSubject.onNext(test::changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
        settle();
        roll.player->statusSubject.onNext(PlayerStatus::paused(600));
        roll.player->totalDurationSubject.onNext(30);
        roll.player->intervalSubject.onNext(3600);
        settle();
        QTest::mouseClick(header()->settingsButton(), Qt::LeftButton);
        settle();
    }
    void narrowTo(int width)
    {
        window.window().setMinimumSize(640, 465);
        window.window().resize(width, 600);
        settle();
    }
    RollViewControllerSettings& settings() const { return *screen()->settingsViewController(); }
    QRect panel() const { return screen()->settingsContainer()->geometry(); }
    // The interval's name, wherever the panel shows it.
    QLabel* intervalName() const { return settings().view()->findChild<QLabel*>(QStringLiteral("intervalLabel")); }
};

// Where the slider's handle sits, on the screen, when the slider rests on `position`.
QPoint handleCentre(const kit::Slider& slider, int position)
{
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.tickPosition = slider.tickPosition();
    option.tickInterval = slider.tickInterval();
    option.sliderPosition = position;
    option.sliderValue = position;
    const QRect handle = slider.style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider);
    return slider.mapToGlobal(handle.center());
}

std::string at(const QPoint& point)
{
    return '(' + std::to_string(point.x()) + ", " + std::to_string(point.y()) + ')';
}

// A mouse event at a fixed point of the screen, wherever the slider has gone meanwhile.
void sendMouse(kit::Slider& slider, QEvent::Type type, const QPoint& global, Qt::MouseButtons buttons)
{
    const QPoint local = slider.mapFromGlobal(global);
    QMouseEvent event(type, local, local, global, Qt::LeftButton, buttons, Qt::NoModifier);
    QCoreApplication::sendEvent(&slider, &event);
}

// `widget` shown whole: inside `area` across, and as wide as its contents ask.
::testing::AssertionResult wholeInside(const QWidget* widget, const QWidget* area)
{
    if (!widget)
        return ::testing::AssertionFailure() << "missing";
    const std::string name = widget->objectName().toStdString();
    if (!widget->isVisible())
        return ::testing::AssertionFailure() << name << " is hidden";
    const QRect at(widget->mapTo(area, QPoint()), widget->size());
    if (at.left() < 0 || at.right() >= area->width())
        return ::testing::AssertionFailure() << name << " spans x " << at.left() << ".." << at.right() << " of a view "
                                             << area->width() << " wide";
    // A text asks for its whole width; a control for the least it is made with.
    const int needed = qobject_cast<const QLabel*>(widget) ? widget->sizeHint().width()
                       : widget->minimumWidth() > 0     ? widget->minimumWidth()
                                                        : widget->minimumSizeHint().width();
    if (widget->width() < needed)
        return ::testing::AssertionFailure() << name << " is " << widget->width() << " wide, cut from " << needed;
    return ::testing::AssertionSuccess();
}

} // namespace

// The main window at the widths it may take, down to what a screen 640 wide leaves it: the tabs
// and the search field stay side by side inside the toolbar; the Roll's header with its countdown,
// "Now On Your Desktop" and the next section's title stay whole inside the list's visible area.
TEST(RollTab, AtEachWidthTheToolbarAndTheHeadersAreWholeInsideTheWindow)
{
    for (const int width : {1000, 800, 640}) {
        SCOPED_TRACE(std::to_string(width) + " wide");
        test::RollTab tab;
        tab.open();
        tab.roll.player->changesSubject.onNext(test::changesOf({QStringLiteral("a")}, {QStringLiteral("w"), QStringLiteral("x")}));
        tab.roll.player->totalDurationSubject.onNext(999 * 86400.0);
        tab.roll.player->statusSubject.onNext(PlayerStatus::playing(tab.roll.services().now().addingSeconds(86399)));
        kit::Window& window = tab.window.window();
        window.setMinimumSize(640, 465);
        window.resize(width, 600);
        tab.settle();
        ASSERT_EQ(window.width(), width);

        QWidget& tabs = tab.window.tabs();
        QWidget& field = tab.window.field();
        EXPECT_TRUE(wholeInside(&tabs, &window));
        EXPECT_TRUE(wholeInside(&field, &window));
        EXPECT_LT(tabs.mapTo(&window, QPoint(tabs.width(), 0)).x(), field.mapTo(&window, QPoint()).x())
            << "the search field covers the tabs";
        EXPECT_GE(field.width(), 120) << "room to type in";

        kit::CollectionView* list = tab.screen()->collectionView();
        const QWidget* visible = list->parentWidget();
        RollCollectionViewHeader* header = tab.header();
        ASSERT_NE(header, nullptr);
        for (const QWidget* control : {static_cast<QWidget*>(header->titleLabel()), static_cast<QWidget*>(header->remainingTimeLabel()),
                                       static_cast<QWidget*>(header->totalTimeLabel()), static_cast<QWidget*>(header->actionButton()),
                                       static_cast<QWidget*>(header->nextButton()), static_cast<QWidget*>(header->settingsButton())})
            EXPECT_TRUE(wholeInside(control, visible));
        for (const int section : {1, 2}) {
            QWidget* sectionHeader = list->supplementaryView(kit::elementKindSectionHeader, {section, 0});
            ASSERT_NE(sectionHeader, nullptr) << "section " << section;
            auto* title = sectionHeader->findChild<QLabel*>(QStringLiteral("titleLabel"));
            ASSERT_NE(title, nullptr);
            EXPECT_FALSE(title->text().isEmpty());
            EXPECT_TRUE(wholeInside(title, visible)) << title->text().toStdString();
        }
    }
}

// The settings panel open at the widths the main window may take, opened at each and reached by
// narrowing the window with the panel open: the panel and everything in it lie whole inside the
// list's visible area.
TEST(RollTab, TheSettingsPanelIsWholeAtEachWidthOpenedThereOrNarrowedTo)
{
    const std::vector<int> widths{1000, 800, 640};
    std::unique_ptr<OpenSettings> narrowed;
    for (const int width : widths) {
        SCOPED_TRACE(std::to_string(width) + " wide");
        if (!narrowed)
            narrowed = std::make_unique<OpenSettings>(width);
        else
            narrowed->narrowTo(width);
        OpenSettings opened(width);
        for (OpenSettings* s : {narrowed.get(), &opened}) {
            SCOPED_TRACE(s == &opened ? "opened there" : "narrowed to");
            ASSERT_EQ(s->window.window().width(), width);
            QWidget* panel = s->screen()->settingsContainer();
            const QWidget* visible = s->screen()->collectionView()->parentWidget();
            EXPECT_TRUE(wholeInside(panel, visible));
            for (const QWidget* part : panel->findChildren<QWidget*>()) {
                if (part->isVisible() && (qobject_cast<const QLabel*>(part) || qobject_cast<const QAbstractButton*>(part) ||
                                          qobject_cast<const QAbstractSlider*>(part))) {
                    EXPECT_TRUE(wholeInside(part, visible));
                }
            }
        }
    }
}

TEST(RollTab, TheSettingsNameTheIntervalTheTrayMenuPutInForce)
{
    OpenSettings s;
    ASSERT_GT(s.panel().width(), 100) << "the panel is open";
    QLabel* name = s.intervalName();
    ASSERT_NE(name, nullptr) << "nothing names the interval";
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), QStringLiteral("1 hour"));

    RotateIntervalMenu tray(s.roll.player, [] { return nullptr; });
    const struct {
        int entry;
        const char* shown;
        double slider;
    } cases[] = {{5, "1 day", 35.0 / 6}, {0, "15 minutes", 0}, {6, "1 week", 7}, {3, "6 hour", 3.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        kit::MenuItem* item = tray.menu().itemAt(c.entry);
        item->qAction()->trigger();
        // The player takes the interval, and reports it as the one in force.
        s.roll.player->intervalSubject.onNext(s.roll.player->intervalWrites->back());
        s.settle();
        EXPECT_EQ(name->text(), item->title());
        EXPECT_EQ(name->text(), QString::fromUtf8(c.shown));
        EXPECT_DOUBLE_EQ(s.settings().slider()->doubleValue(), c.slider);
    }
}

TEST(RollTab, TheSliderRestsOnlyOnTheIntervalsAndItsNameFollowsTheUser)
{
    OpenSettings s;
    kit::Slider* slider = s.settings().slider();
    QLabel* name = s.intervalName();
    ASSERT_NE(name, nullptr) << "nothing names the interval";
    slider->setFocus();
    const struct {
        Qt::Key key;
        double rests;
        const char* shown;
    } moves[] = {{Qt::Key_Right, 3.5, "6 hour"}, {Qt::Key_Right, 14.0 / 3, "12 hours"}, {Qt::Key_Left, 3.5, "6 hour"},
                 {Qt::Key_End, 7, "1 week"}, {Qt::Key_Home, 0, "15 minutes"}};
    for (const auto& move : moves) {
        SCOPED_TRACE(move.shown);
        QTest::keyClick(slider, move.key);
        s.roll.scheduler->advanceBy(10ms);
        EXPECT_DOUBLE_EQ(slider->doubleValue(), move.rests) << "one step goes to the next interval";
        EXPECT_EQ(name->text(), QString::fromUtf8(move.shown)) << "named before the interval is written";
    }
    s.settle();
    ASSERT_FALSE(s.roll.player->intervalWrites->empty());
    EXPECT_EQ(s.roll.player->intervalWrites->back(), 900) << "the last one, once settled";
}

// Opened from the keyboard, the settings take it at their first control, keep it going round
// their controls while open, answer the keys, and give it back to their button on Escape.
TEST(RollTab, TheSettingsTakeTheKeyboardKeepItWhileOpenAndGiveItBackToTheirButton)
{
    test::RollTab s;
    s.open();
    s.roll.player->changesSubject.onNext(test::changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    s.settle();
    FlatButton* button = s.header()->settingsButton();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    s.settle();
    RollViewControllerSettings& settings = *s.screen()->settingsViewController();
    ASSERT_GT(s.screen()->settingsContainer()->width(), 100) << "Return opened the settings";
    EXPECT_EQ(QApplication::focusWidget(), settings.slider()) << "the first control takes the keyboard";

    const QStringList controls{"slider", "sameRadioButton", "oneAtTimeRadioButton", "fewAtTimeRadioButton",
                               "supportAllDesktopsCheckbox"};
    const test::TabWalk forth = test::walkTab(s.window.window());
    EXPECT_TRUE(forth.closed) << forth.trap.toStdString();
    EXPECT_EQ(forth.names(), controls);
    const test::TabWalk back = test::walkTab(s.window.window(), false);
    EXPECT_TRUE(back.closed) << back.trap.toStdString();
    EXPECT_EQ(back.names(), (QStringList{"slider", "supportAllDesktopsCheckbox", "fewAtTimeRadioButton",
                                         "oneAtTimeRadioButton", "sameRadioButton"}));

    // Each is used from the keys.
    const double before = settings.slider()->doubleValue();
    QTest::keyClick(settings.slider(), Qt::Key_Right);
    EXPECT_GT(settings.slider()->doubleValue(), before);
    settings.oneAtTimeRadioButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settings.oneAtTimeRadioButton(), Qt::Key_Space);
    s.settle();
    EXPECT_EQ(settings.oneAtTimeRadioButton()->state(), kit::Button::on);
    const auto boxState = settings.supportAllDesktopsCheckbox()->state();
    settings.supportAllDesktopsCheckbox()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settings.supportAllDesktopsCheckbox(), Qt::Key_Space);
    EXPECT_NE(settings.supportAllDesktopsCheckbox()->state(), boxState);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    s.settle();
    EXPECT_EQ(s.screen()->settingsContainer()->width(), 0) << "Escape closed the settings";
    EXPECT_EQ(QApplication::focusWidget(), button) << "the keyboard is back on the settings' button";
}

// Opened from the keyboard, the settings keep it against the arrows too: no arrow from any of
// their controls takes it to the pictures behind or scrolls them; the slider still moves, the
// arrows go on between the choices, and Escape gives the keyboard back to the button.
TEST(RollTab, ArrowsOnTheOpenSettingsLeaveTheKeyboardInThem)
{
    test::RollTab s;
    s.open();
    s.roll.player->changesSubject.onNext(
        test::changesOf({QStringLiteral("a")}, {QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y")}));
    s.settle();
    FlatButton* button = s.header()->settingsButton();
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    s.settle();
    RollViewControllerSettings& settings = *s.screen()->settingsViewController();
    QWidget* panel = s.screen()->settingsContainer();
    ASSERT_GT(panel->width(), 100) << "Return opened the settings";
    const QRect seen = s.screen()->collectionView()->visibleRect().toRect();

    const QList<QWidget*> controls{settings.slider(), settings.sameRadioButton(), settings.oneAtTimeRadioButton(),
                                   settings.fewAtTimeRadioButton(), settings.supportAllDesktopsCheckbox()};
    for (QWidget* control : controls)
        for (const auto& [key, keyName] : {std::pair{Qt::Key_Left, "Left"}, std::pair{Qt::Key_Right, "Right"},
                                           std::pair{Qt::Key_Up, "Up"}, std::pair{Qt::Key_Down, "Down"}}) {
            SCOPED_TRACE(control->objectName().toStdString() + " " + keyName);
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, key);
            s.roll.scheduler->advanceBy(10ms);
            QWidget* now = QApplication::focusWidget();
            EXPECT_TRUE(now && panel->isAncestorOf(now)) << "the keyboard went to " << test::focusStopOf(now).toString().toStdString();
        }
    EXPECT_EQ(s.screen()->collectionView()->visibleRect().toRect(), seen) << "the pictures behind scrolled";

    settings.slider()->setFocus(Qt::TabFocusReason);
    settings.slider()->setDoubleValue(0);
    QTest::keyClick(settings.slider(), Qt::Key_Right);
    EXPECT_GT(settings.slider()->doubleValue(), 0) << "the slider still answers the arrows";
    settings.sameRadioButton()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(settings.sameRadioButton(), Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), settings.oneAtTimeRadioButton()) << "the arrows go on between the choices";

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    s.settle();
    EXPECT_EQ(panel->width(), 0) << "Escape closed the settings";
    EXPECT_EQ(QApplication::focusWidget(), button) << "the keyboard is back on the settings' button";
}

// A drag across the seven intervals while the Roll plays: each interval the player takes changes
// the header's times; the panel, its slider and the interval's name stay under the pointer.
TEST(RollTab, DraggingTheIntervalKeepsThePanelUnderThePointerAndNamesEachIntervalWhole)
{
    OpenSettings s;
    const Date now = s.roll.services().now();
    s.roll.player->statusSubject.onNext(PlayerStatus::playing(now.addingSeconds(3590)));
    s.settle();
    kit::Slider& slider = *s.settings().slider();
    QLabel* name = s.intervalName();
    ASSERT_NE(name, nullptr);
    ASSERT_DOUBLE_EQ(slider.doubleValue(), 7.0 / 3) << "1 hour to begin with";
    QWidget& panel = *s.screen()->settingsContainer();
    const QPoint panelAt = panel.mapToGlobal(QPoint());
    const QPoint sliderAt = slider.mapToGlobal(QPoint());
    std::vector<QPoint> pointer;
    for (int position = 0; position <= slider.maximum(); ++position)
        pointer.push_back(handleCentre(slider, position));
    ASSERT_EQ(pointer.size(), RotateInterval::allCases().size());

    sendMouse(slider, QEvent::MouseButtonPress, pointer[2], Qt::LeftButton);
    std::vector<int> panelLefts;
    for (int position : {1, 0, 1, 2, 3, 4, 5, 6}) {
        const RotateInterval interval = RotateInterval::allCases()[std::size_t(position)];
        SCOPED_TRACE(rollIntervalName(interval).toStdString());
        sendMouse(slider, QEvent::MouseMove, pointer[std::size_t(position)], Qt::LeftButton);
        s.roll.scheduler->advanceBy(250ms);
        // The player takes the interval: the Roll's length and the time left follow it.
        const double seconds = s.roll.player->intervalWrites->empty() ? 3600 : s.roll.player->intervalWrites->back();
        s.roll.player->intervalSubject.onNext(seconds);
        s.roll.player->totalDurationSubject.onNext(seconds * 2);
        s.roll.player->statusSubject.onNext(PlayerStatus::playing(s.roll.services().now().addingSeconds(seconds)));
        s.settle();
        panelLefts.push_back(panel.mapToGlobal(QPoint()).x());
        EXPECT_EQ(at(panel.mapToGlobal(QPoint())), at(panelAt)) << "the panel stays where it opened";
        EXPECT_EQ(at(slider.mapToGlobal(QPoint())), at(sliderAt)) << "the slider stays under the pointer";
        EXPECT_DOUBLE_EQ(slider.doubleValue(), sliderValueOf(interval)) << "the value under the pointer";
        EXPECT_EQ(s.roll.player->intervalWrites->back(), interval.rawValue());
        EXPECT_EQ(name->text().toStdString(), rollIntervalName(interval).toStdString());
        EXPECT_LE(name->fontMetrics().horizontalAdvance(name->text()), name->contentsRect().width()) << "shown whole";
    }
    sendMouse(slider, QEvent::MouseButtonRelease, pointer[6], Qt::NoButton);
    const auto [least, most] = std::minmax_element(panelLefts.begin(), panelLefts.end());
    EXPECT_EQ(*least, *most) << "the panel's left edge ranged over " << *least << ".." << *most;
}

// The texts before the settings button change width as the Roll plays; the button, and the open
// panel that hangs from it, stay where they are.
TEST(RollTab, TheSettingsButtonAndItsOpenPanelStayPutWhileTheHeadersTextsChange)
{
    OpenSettings s;
    const Date now = s.roll.services().now();
    const struct {
        const char* stage;
        std::function<void()> change;
    } stages[] = {
        {"playing shows the time left", [&] { s.roll.player->statusSubject.onNext(PlayerStatus::playing(now.addingSeconds(3590))); }},
        {"a longer Roll", [&] { s.roll.player->totalDurationSubject.onNext(10800); }},
        {"the time left shrinks", [&] { s.roll.player->statusSubject.onNext(PlayerStatus::playing(now.addingSeconds(40))); }},
        {"paused hides it", [&] { s.roll.player->statusSubject.onNext(PlayerStatus::paused(40)); }},
    };
    QRect button = s.settingsButton();
    ASSERT_EQ(s.panel().topLeft(), button.bottomLeft() + QPoint(0, 16));
    int moved = 0;
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.stage);
        stage.change();
        s.settle();
        // The last tick's move reaches the panel on the main queue.
        s.roll.scheduler->advanceBy(1ms);
        QCoreApplication::processEvents();
        moved += s.settingsButton() != button;
        button = s.settingsButton();
        EXPECT_GT(s.panel().width(), 100) << "still open";
        EXPECT_EQ(s.panel().topLeft(), button.bottomLeft() + QPoint(0, 16)) << "15 below the button";
    }
    EXPECT_EQ(moved, 0) << "the texts moved the button";
}

// Round the filled Roll, Shift+Tab hears the stops Tab hears, in reverse order: each tile's
// controls, the last tile's last control included, and the header's. Tiles scrolled away are
// made again: a stop is known by what it says.
TEST(RollTab, ShiftTabGoesRoundTheSameStopsAsTabTheOtherWay)
{
    test::RollTab s;
    s.open();
    s.roll.player->changesSubject.onNext(
        test::changesOf({QStringLiteral("a")}, {QStringLiteral("w"), QStringLiteral("x"), QStringLiteral("y")}));
    s.settle();
    const auto round = [&](bool forward) {
        s.window.editor().setFocus(Qt::TabFocusReason);
        QStringList heard;
        for (int press = 0; press < 60; ++press) {
            QTest::keyClick(QApplication::focusWidget(), forward ? Qt::Key_Tab : Qt::Key_Backtab,
                            forward ? Qt::NoModifier : Qt::ShiftModifier);
            if (QApplication::focusWidget() == &s.window.editor())
                break;
            heard << test::focusStopOf(QApplication::focusWidget()).toString();
        }
        return heard;
    };
    const QStringList forth = round(true);
    QStringList back = round(false);
    std::reverse(back.begin(), back.end());
    EXPECT_EQ(back, forth) << "Tab: " << forth.join(", ").toStdString() << "\nShift+Tab: " << back.join(", ").toStdString();
}

} // namespace velora
