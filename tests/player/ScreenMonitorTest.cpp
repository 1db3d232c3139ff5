/*
 * Tests that the monitor turns each screen-parameters notification into a list of the current
 * screens, and that it offers the same screens as plain snapshots to other threads. Most tests
 * post to a notification centre of their own, while one goes through the application and Qt's
 * signals on the default centre. Recorders collect what the stream delivers and whether it
 * completed. The last test covers how a snapshot becomes a slot.
 */
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "player/ScreenMonitor.h"
#include "rx/DisposeBag.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QScreen>
#include <gtest/gtest.h>
#include <thread>

using namespace velora;

namespace {

using Screens = QList<desktop::Screen>;

// The observer keeps a pointer to this object, so a Recorder must stay in place and live as long
// as its subscription can deliver. An error leaves completed false, which tells it apart from a
// normal end.
struct Recorder {
    std::vector<Screens> lists;
    bool completed = false;
    rx::AnyObserver<Screens> observer()
    {
        return rx::AnyObserver<Screens>::withEventHandler([this](const rx::Event<Screens>& event) {
            if (event.isNext())
                lists.push_back(event.element());
            else
                completed = event.isCompleted();
        });
    }
};

class ScreenMonitorTest : public ::testing::Test {
protected:
    // The order of these members matters. The monitor uses the centre and so has to be destroyed
    // before it. The bag goes first of all: the monitor completes its stream when it is destroyed,
    // and that event would otherwise reach a Recorder that ended with the test body.
    NotificationCenter center;
    std::unique_ptr<ScreenMonitor> monitor = std::make_unique<ScreenMonitor>(center);
    rx::DisposeBag bag;

    void screenParametersChanged() { center.post(kit::notification::applicationDidChangeScreenParameters); }
};

} // namespace

TEST_F(ScreenMonitorTest, EachScreenParametersChangeGivesTheScreensEvenWhenTheyAreTheSame)
{
    Recorder first;
    Recorder second;
    monitor->screensChanges().subscribe(first.observer()).disposed(bag);
    EXPECT_TRUE(first.lists.empty()) << "nothing on subscription";
    monitor->screensChanges().subscribe(second.observer()).disposed(bag);

    screenParametersChanged();
    screenParametersChanged();

    ASSERT_EQ(first.lists.size(), 2u);
    EXPECT_EQ(first.lists[0], desktop::Screen::screens());
    EXPECT_EQ(first.lists[1], first.lists[0]);
    EXPECT_EQ(second.lists, first.lists);
    EXPECT_EQ(monitor->screens(), desktop::Screen::screens());
}

TEST_F(ScreenMonitorTest, TheStreamEndsWithTheMonitor)
{
    Recorder before;
    const auto stream = monitor->screensChanges();
    stream.subscribe(before.observer()).disposed(bag);

    monitor.reset();
    // The centre outlives the monitor, so this post checks that nothing more is delivered. The
    // stream copy is still usable, and a late subscriber gets the completion at once.
    screenParametersChanged();
    Recorder after;
    stream.subscribe(after.observer()).disposed(bag);

    EXPECT_TRUE(before.completed);
    EXPECT_TRUE(before.lists.empty());
    EXPECT_TRUE(after.completed);
}

// Qt raises several signals for one change of the screens; the application merges them into
// one screen-parameters notification on the default centre.
TEST(ScreenMonitor, HearsTheApplicationsScreenParameters)
{
    // The application has to exist before the signals are raised, since it is what turns them into
    // the notification.
    kit::Application::shared();
    ScreenMonitor monitor;
    Recorder recorder;
    rx::DisposeBag bag;
    monitor.screensChanges().subscribe(recorder.observer()).disposed(bag);

    QScreen* primary = QGuiApplication::primaryScreen();
    Q_EMIT qGuiApp->primaryScreenChanged(primary);
    Q_EMIT primary->geometryChanged(primary->geometry());
    // The two signals are merged into one notification, which is expected only once the event loop
    // has run.
    QCoreApplication::processEvents();

    EXPECT_EQ(recorder.lists.size(), 1u);
}

TEST_F(ScreenMonitorTest, TheSnapshotCarriesTheScreensToOtherThreads)
{
    QList<ScreenSnapshot> expected;
    for (const auto& screen : desktop::Screen::screens())
        expected.append(ScreenSnapshot{screen.id(), screen.isMain(), screen.isBuiltIn(), screen.isActive()});
    ASSERT_FALSE(expected.isEmpty());
    QList<ScreenSnapshot> seen;
    // join() orders the write to seen before the comparison on this thread.
    std::thread([&] { seen = monitor->snapshot(); }).join();
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(seen.front().isMain);
}

TEST(ScreenSnapshotTest, ASlotNamesTheScreenInPlainDecimalsWithItsFlags)
{
    const WallpaperSegment picture(Image(QStringLiteral("i"), {}, Image::Palette{}), PackageSegment(PreviewSegment(
                                       QStringLiteral("c"), QStringLiteral("t"), std::nullopt, SegmentType::collection)));
    struct Row {
        ScreenSnapshot screen;
        const char* key;
    };
    const std::vector<Row> rows{
        {ScreenSnapshot{4294967295u, true, true, true}, "4294967295"},
        {ScreenSnapshot{7, false, false, false}, "7"},
    };
    for (const auto& row : rows) {
        const Slot slot = row.screen.slot(picture);
        EXPECT_EQ(slot.id(), QString::fromLatin1(row.key));
        EXPECT_EQ(slot.wallpaper(), picture);
        EXPECT_FALSE(slot.original());
        EXPECT_EQ(slot.isMain(), row.screen.isMain);
        EXPECT_EQ(slot.isBuiltIn(), row.screen.isBuiltIn);
        EXPECT_EQ(slot.isActive(), row.screen.isActive);
    }
}
