/*
 * Moves a simulated pointer over nested widgets and compares the in, out and move events that a
 * view's stream reports. Most tests build a Scene, place the pointer and then switch tracking on.
 * Recording starts before the switch when its announcement is itself under test, and after it
 * otherwise, so the order of these calls decides what the event list holds. The last test uses no
 * pointer and checks how enabling and disabling a widget changes its tracked state.
 */
#include "Rivulo/MouseTracking.h"
#include "kit/Printers.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"
#include "support/TestSupport.h"

#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;

namespace {

QString name(MouseEvent event)
{
    switch (event) {
    case MouseEvent::in: return QStringLiteral("in");
    case MouseEvent::out: return QStringLiteral("out");
    case MouseEvent::move: return QStringLiteral("move");
    }
    return {};
}

// A key window; the view sits away from the window's origin, so a test at the wrong point
// misses it. A child covers its top-left quarter.
struct Scene {
    Scene() : window(QRect(0, 0, 400, 300)), content(new QWidget), view(new QWidget(content)), cover(new QWidget(view))
    {
        window.setContentView(content);
        view->setGeometry(100, 100, 100, 80);
        cover->setGeometry(0, 0, 50, 40);
        window.makeKeyAndOrderFront();
        // A constructor cannot use ASSERT_TRUE, which returns from the function, so a window that
        // does not become active is recorded as a failure and the scene carries on.
        EXPECT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
        // Qt drops a move to where the pointer already is; each scene starts from one corner.
        moveTo(QPoint(1, 1));
    }
    void moveTo(const QPoint& point) { QTest::mouseMove(window.windowHandle(), point); }
    void record(QWidget* target)
    {
        // The handler keeps a pointer to this Scene, so the Scene must stay where it is. The bag
        // is the last member and is destroyed first, which ends the subscription before the list
        // it writes to goes away.
        mouseEvent(*target).subscribe([this](MouseEvent event) { events << name(event); }).disposed(bag);
    }

    kit::Window window;
    QWidget* content;
    QWidget* view;
    QWidget* cover;
    QStringList events;
    rx::DisposeBag bag;
};

const QPoint outside(20, 20);
// In the view's own coordinates this is (70, 60), beyond the 50 by 40 cover, while overCover is
// (10, 10) and lies beneath it.
const QPoint uncovered(170, 160);
const QPoint overCover(110, 110);
const QPoint alsoOverCover(115, 115);

} // namespace

TEST(MouseTracking, SwitchingTrackingOnAnnouncesWhereThePointerIs)
{
    struct Case {
        const char* name;
        QPoint pointer;
        bool ignoreTopViews;
        QStringList expected;
    };
    // A covered view announces nothing at all: the pointer is inside, so out would be wrong, and
    // the cover is on top, so in is withheld.
    const Case cases[] = {
        {"outside", outside, false, {"out"}},
        // Fails when the announcement tests a blank point instead of the pointer.
        {"inside, on top", uncovered, false, {"in"}},
        {"inside, covered", overCover, false, {}},
        {"inside, covered, ignoring top views", overCover, true, {"in"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.moveTo(c.pointer);
        scene.record(scene.view);
        if (c.ignoreTopViews) {
            setIgnoreTopViews(*scene.view, true);
            scene.events.clear();   // the write re-announces; only tracking does here
        }
        setTracked(*scene.view, true);
        EXPECT_TRUE(isTracked(*scene.view));
        EXPECT_EQ(scene.events, c.expected);
    }
}

TEST(MouseTracking, EnteringCountsOnlyForTheTopViewUnlessItIgnoresThem)
{
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "ignoring top views" : "top view only");
        Scene scene;
        scene.moveTo(outside);
        setIgnoreTopViews(*scene.view, ignore);
        setTracked(*scene.view, true);
        scene.record(scene.view);
        scene.moveTo(overCover);
        scene.moveTo(outside);   // leaving says out whatever lies on top
        scene.moveTo(uncovered);
        // Without ignoring, the entry over the cover is silent but leaving it still gives out, so
        // the list starts with an out that has no in before it.
        EXPECT_EQ(scene.events, (ignore ? QStringList{"in", "out", "in"} : QStringList{"out", "in"}));
    }
}

TEST(MouseTracking, SwitchingTrackingOffIsSilent)
{
    Scene scene;
    scene.moveTo(uncovered);
    setTracked(*scene.view, true);
    scene.record(scene.view);
    setTracked(*scene.view, false);
    scene.moveTo(outside);
    scene.moveTo(uncovered);
    EXPECT_TRUE(scene.events.isEmpty());
}

TEST(MouseTracking, ResizingReMakesTheAreaAndReAnnounces)
{
    Scene scene;
    scene.moveTo(QPoint(250, 150));
    setTracked(*scene.view, true);
    scene.record(scene.view);
    scene.view->resize(200, 80);   // now under the pointer
    // The view's right edge goes from x 200 to 300, so x 250 is now inside, 290 stays inside
    // without a second in, and 310 leaves.
    EXPECT_EQ(scene.events, QStringList{"in"});
    scene.moveTo(QPoint(290, 150));
    scene.moveTo(QPoint(310, 150));
    EXPECT_EQ(scene.events, (QStringList{"in", "out"}));
}

TEST(MouseTracking, ExitReachesAncestorsAndEntryOnlyThoseIgnoringTopViews)
{
    Scene scene;
    scene.moveTo(outside);
    setTracked(*scene.cover, true);
    QStringList ancestor;
    rx::DisposeBag bag;
    // The content view is not tracked itself; what it hears comes from the tracked cover inside
    // it.
    mouseEvent(*scene.content).subscribe([&](MouseEvent event) { ancestor << name(event); }).disposed(bag);
    scene.moveTo(overCover);
    scene.moveTo(outside);
    EXPECT_EQ(ancestor, QStringList{"out"});
    setIgnoreTopViews(*scene.content, true);
    ancestor.clear();
    scene.moveTo(overCover);
    EXPECT_EQ(ancestor, QStringList{"in"});
}

TEST(MouseTracking, MovesReachOnlyViewsWithMouseTracking)
{
    Scene scene;
    scene.moveTo(outside);
    scene.record(scene.view);
    scene.moveTo(uncovered);
    scene.moveTo(uncovered + QPoint(5, 5));
    EXPECT_TRUE(scene.events.isEmpty());
    // Qt sends a widget moves without a pressed button only when its mouse tracking is on, which
    // is separate from setTracked.
    scene.view->setMouseTracking(true);
    scene.moveTo(uncovered);
    EXPECT_EQ(scene.events, QStringList{"move"});
}

TEST(MouseTracking, SubscribersShareOneStreamThatEndsWithTheView)
{
    Scene scene;
    scene.moveTo(outside);
    QStringList first, second;
    bool completed = false;
    rx::DisposeBag bag;
    mouseEntered(*scene.view).subscribe([&](const kit::Event&) { first << "entered"; }, {}, [&] { completed = true; })
        .disposed(bag);
    mouseEntered(*scene.view).subscribe([&](const kit::Event&) { second << "entered"; }).disposed(bag);
    setTracked(*scene.view, true);
    scene.moveTo(uncovered);
    EXPECT_EQ(first, QStringList{"entered"});
    EXPECT_EQ(second, first);
    // Deleting the view takes it out of its parent and deletes the cover too, so neither pointer
    // may be used after this.
    delete scene.view;
    EXPECT_TRUE(completed);
}

TEST(MouseTracking, ADisabledControlIsUntrackedAndReEnablingRestoresTheLastWrite)
{
    kit::Window window(QRect(0, 0, 200, 100));
    auto* button = new QPushButton(QStringLiteral("Go"));
    window.setContentView(button);
    window.show();

    setTracked(*button, true);
    button->setEnabled(false);
    EXPECT_FALSE(isTracked(*button));
    button->setEnabled(true);
    EXPECT_TRUE(isTracked(*button));

    // Tracking switched on only after the control was first enabled and disabled.
    auto* late = new QPushButton(QStringLiteral("Late"), button);
    // Nothing has been written yet, so this round trip has no state to restore and must not upset
    // the write that follows.
    late->setEnabled(false);
    late->setEnabled(true);
    setTracked(*late, true);
    late->setEnabled(false);
    EXPECT_FALSE(isTracked(*late));
    late->setEnabled(true);
    EXPECT_TRUE(isTracked(*late));

    setTracked(*late, false);
    late->setEnabled(false);
    late->setEnabled(true);
    EXPECT_FALSE(isTracked(*late));

    // Our own controls follow the rule too, plain views do not.
    auto* field = new kit::TextField(QString(), button);
    auto* plain = new QWidget(button);
    for (QWidget* view : {static_cast<QWidget*>(field), plain}) {
        setTracked(*view, true);
        view->setEnabled(false);
    }
    EXPECT_FALSE(isTracked(*field));
    EXPECT_TRUE(isTracked(*plain));
}
