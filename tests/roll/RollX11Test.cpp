/*
 * Opens the roll tab in the running interface and follows it through three states: pictures
 * playing and waiting, the settings panel open, and an empty roll. Player events are pushed
 * through the fixture's subjects, and settle() runs after each push or click before the widgets
 * are read. The order matters, since each state starts from the one before it. A picture of each
 * state can be saved on request.
 */
#include "RollTabFixture.h"

#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/FlatButton.h"
#include "UI/ReactiveCollectionView.h"
#include "kit/CollectionViewItem.h"
#include "kit/LayoutAttributes.h"
#include "navigation/MainViewController.h"
#include "navigation/NavigationController/ReactiveNavigationController.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollIntroView.h"
#include "screens/roll/RollSettingsContainer.h"
#include "screens/roll/RollViewController.h"
#include "support/ChildProcess.h"

#include <QAbstractButton>
#include <QDir>
#include <QProcess>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// The whole X screen, saved where VELORA_SCREENSHOTS names a folder.
void screenshot(const QString& name)
{
    // Without the variable the function returns at once, so ordinary runs neither wait nor need
    // the import tool.
    const QString folder = qEnvironmentVariable("VELORA_SCREENSHOTS");
    if (folder.isEmpty())
        return;
    // Let the X server draw what Qt flushed before the picture is taken.
    QTest::qWait(300);
    QDir().mkpath(folder);
    // The exit code is ignored: a failed capture doesn't fail the test.
    test::ChildProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), folder + QLatin1Char('/') + name});
}

QStringList names(int from, int count)
{
    // The numbers start at `from`, so names(4, 7) gives seven names, picture-4 to picture-10.
    QStringList list;
    for (int i = from; i < from + count; ++i)
        list << QStringLiteral("picture-%1").arg(i);
    return list;
}

} // namespace

TEST(RollOnX11, TheRollTabShowsWhatPlaysAndWaitsAndItsSettings)
{
    test::RollTab s;
    s.open();
    ASSERT_NE(s.screen(), nullptr);

    s.roll.player->changesSubject.onNext(test::changesOf(names(1, 3), names(4, 7)));
    s.settle();
    // The double publishes without replay: what the header shows comes once it is bound.
    s.roll.player->statusSubject.onNext(PlayerStatus::playing(s.roll.services().now().addingSeconds(3590)));
    s.roll.player->totalDurationSubject.onNext(10800);
    s.settle();

    RollCollectionViewHeader* header = s.header();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header->titleLabel()->text(), QStringLiteral("Roll"));
    EXPECT_EQ(header->remainingTimeLabel()->text(), QStringLiteral("59m"));
    EXPECT_TRUE(header->remainingTimeLabel()->isVisible());
    EXPECT_EQ(header->totalTimeLabel()->text(), QStringLiteral("for 3 hours"));
    EXPECT_TRUE(s.screen()->introView()->isHidden());
    const int width = s.screen()->collectionView()->width();
    auto first = s.screen()->collectionView()->item({1, 0});
    ASSERT_NE(first, nullptr);
    // The space left over is split evenly: a view 1000 wide would put the first item at x = 80.
    EXPECT_EQ(first->view()->x(), (width - 840) / 2) << "the first row starts the centred 840-point block";
    screenshot(QStringLiteral("roll.png"));

    QTest::mouseClick(header->settingsButton(), Qt::LeftButton);
    s.settle();
    const QRect panel = s.screen()->settingsContainer()->geometry();
    // QRect's bottom() is top + height - 1, one less than the real edge. For a button at y 10 with
    // height 20 it is 29, so adding 16 gives 45, which is 15 below the edge at 30.
    EXPECT_EQ(panel.topLeft(), s.settingsButton().bottomLeft() + QPoint(0, 16)) << "15 below the button";
    EXPECT_GT(panel.width(), 100);
    EXPECT_TRUE(s.screen()->settingsContainer()->isVisible());
    screenshot(QStringLiteral("roll-settings.png"));

    // Sent while the panel is still open, so one event has to both collapse the panel and bring up
    // the intro.
    s.roll.player->changesSubject.onNext(test::changesOf({}, {}));
    s.settle();
    EXPECT_EQ(s.screen()->settingsContainer()->geometry().size(), QSize(0, 0)) << "a new Roll closes the panel";
    EXPECT_TRUE(s.screen()->introView()->isVisible());
    screenshot(QStringLiteral("roll-empty.png"));
}

} // namespace velora
