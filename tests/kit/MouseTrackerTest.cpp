/*
 * Moves a simulated pointer over a small window and checks which tracking events reach an area's
 * handler. A Scene holds the window and the view, registers areas with the shared tracker and
 * gathers event names and positions in two lists. In the crossing tests the pointer is placed
 * first, then the area is added, then the pointer moves again, because the position at creation
 * decides what counts as a crossing.
 */
#include "kit/MouseTracker.h"
#include "kit/Window.h"
#include "Printers.h"
#include "support/TestSupport.h"

#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// A shown key window with one view at (100, 100), 100 by 80.
struct Scene {
    Scene() : window(QRect(0, 0, 400, 300)), content(new QWidget), view(new QWidget(content))
    {
        window.setContentView(content);
        view->setGeometry(100, 100, 100, 80);
        window.makeKeyAndOrderFront();
        // Activation arrives through the event loop, so the scene waits for it; areas bound to the
        // key window depend on it.
        EXPECT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
        // Qt drops a move to where the pointer already is; each scene starts from one corner.
        moveTo(QPoint(1, 1));
    }
    void moveTo(const QPoint& point) { QTest::mouseMove(window.windowHandle(), point); }
    // The handler captures this scene, so the scene has to outlive event delivery. The area is
    // returned for callers that want to remove it later.
    std::shared_ptr<TrackingArea> track(TrackingArea::Options options)
    {
        auto area = std::make_shared<TrackingArea>(QRectF(view->rect()), options, [this](const Event& event) {
            switch (event.type) {
            case Event::MouseEntered: events << "entered"; break;
            case Event::MouseExited: events << "exited"; break;
            case Event::MouseMoved: events << "moved"; break;
            default: events << "other"; break;
            }
            // Runs for each event, so the position at an index belongs to the event name at the
            // same index.
            locations.append(event.locationInWindow.toPoint());
        });
        MouseTracker::shared().addTrackingArea(*view, area);
        return area;
    }

    Window window;
    // Declared before view, because view is created with content as its parent and members are
    // initialised in order of declaration.
    QWidget* content;
    QWidget* view;
    QStringList events;
    QList<QPoint> locations;
};

// The view covers x from 100 to 199 and y from 100 to 179, so this point misses it and the next
// two hit it.
const QPoint outside(20, 20);
const QPoint inside(150, 140);
const QPoint alsoInside(160, 150);

} // namespace

TEST(MouseTracker, SendsCrossingsButNothingAtCreation)
{
    struct Case {
        const char* name;
        TrackingArea::Options options;
        QPoint start;
        QList<QPoint> path;
        QStringList expected;
    };
    const auto crossings = TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInActiveApp;
    // In the first case the second point is still inside, so it yields nothing without MouseMoved.
    // In the assumed case the pointer starts outside but counts as inside, so moving to (30, 30),
    // also outside, already yields "exited". With moves on, the first point gives only "entered"
    // and the second "moved".
    const Case cases[] = {
        {"created outside", crossings, outside, {inside, alsoInside, outside}, {"entered", "exited"}},
        {"created inside", crossings, inside, {alsoInside, outside, inside}, {"exited", "entered"}},
        {"assumed inside", crossings | TrackingArea::AssumeInside, outside, {QPoint(30, 30), inside}, {"exited", "entered"}},
        {"with moves", crossings | TrackingArea::MouseMoved, outside, {inside, alsoInside, outside},
         {"entered", "moved", "exited"}},
        {"always active", TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveAlways, outside, {inside},
         {"entered"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        scene.moveTo(c.start);
        scene.track(c.options);
        // Holds for the case that starts inside too: being there at creation is not an entry.
        EXPECT_TRUE(scene.events.isEmpty());
        for (const QPoint& point : c.path)
            scene.moveTo(point);
        EXPECT_EQ(scene.events, c.expected);
    }
}

TEST(MouseTracker, EventsCarryThePointerInWindowCoordinates)
{
    Scene scene;
    scene.moveTo(outside);
    scene.track(TrackingArea::MouseEnteredAndExited);
    scene.moveTo(inside);
    ASSERT_EQ(scene.locations.size(), 1);
    // In the view's own coordinates this point would be (50, 40), so the check tells the two
    // systems apart.
    EXPECT_EQ(scene.locations.first(), inside);
}

TEST(MouseTracker, AKeyWindowAreaIsQuietInAnotherWindow)
{
    Scene scene;
    scene.moveTo(outside);
    scene.track(TrackingArea::MouseEnteredAndExited | TrackingArea::ActiveInKeyWindow);
    // Lies to the right of the scene's window, so it takes the key status without covering the
    // view.
    Window other(QRect(500, 0, 100, 100));
    other.makeKeyAndOrderFront();
    ASSERT_TRUE(test::waitUntil([&] { return other.isActiveWindow(); }));
    scene.moveTo(inside);
    EXPECT_TRUE(scene.events.isEmpty());
}

TEST(MouseTracker, RemovedAreasAndHiddenViewsGetNothing)
{
    Scene scene;
    scene.moveTo(outside);
    auto area = scene.track(TrackingArea::MouseEnteredAndExited);
    MouseTracker::shared().removeTrackingArea(*scene.view, area);
    scene.moveTo(inside);
    EXPECT_TRUE(MouseTracker::shared().trackingAreas(*scene.view).isEmpty());

    // The pointer still rests at the inside point. Without this step the later move there would be
    // no move at all, and the hidden view would prove nothing.
    scene.moveTo(outside);
    scene.track(TrackingArea::MouseEnteredAndExited);
    scene.view->hide();
    scene.moveTo(inside);
    EXPECT_TRUE(scene.events.isEmpty());
}

TEST(MouseTracker, TheUpdateHookRunsAfterResizeMoveAndReparenting)
{
    Scene scene;
    int runs = 0;
    MouseTracker::shared().setUpdateTrackingAreasHook(*scene.view, [&] { ++runs; });
    scene.view->resize(120, 80);
    EXPECT_EQ(runs, 1);
    scene.view->move(90, 100);
    EXPECT_EQ(runs, 2);
    QWidget other(scene.content);
    scene.view->setParent(&other);
    // Reparenting can bring more than one event to the view, so only a lower bound is checked.
    EXPECT_GE(runs, 3);
    scene.view->setParent(scene.content);   // before `other` deletes it
}
