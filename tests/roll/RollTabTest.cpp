#include "RollTabFixture.h"

#include "Menu/RotateIntervalMenu.h"
#include "UI/FlatButton.h"
#include "kit/MenuItem.h"
#include "kit/Printers.h"
#include "kit/Slider.h"
#include "screens/roll/RollSettingsContainer.h"
#include "screens/roll/RollViewControllerSettings.h"

#include <QAction>
#include <QLabel>
#include <ostream>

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
    OpenSettings()
    {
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
    RollViewControllerSettings& settings() const { return *screen()->settingsViewController(); }
    QRect panel() const { return screen()->settingsContainer()->geometry(); }
    // The interval's name, wherever the panel shows it.
    QLabel* intervalName() const { return settings().view()->findChild<QLabel*>(QStringLiteral("intervalLabel")); }
};

} // namespace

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

// The texts before the settings button change width as the Roll plays; the open panel hangs from
// the button wherever it goes.
TEST(RollTab, TheOpenPanelStaysUnderItsButtonWhileTheHeadersTextsChange)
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
    EXPECT_GE(moved, 3) << "the texts moved the button";
}

} // namespace velora
