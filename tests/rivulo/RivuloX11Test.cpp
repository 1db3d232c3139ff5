/*
 * Runs scrolling, tracking and tooltip checks against a live X server, with pointer and button
 * input injected through XTest so that it takes the whole route into Qt. Injected input arrives
 * asynchronously, so the tests wait on a watcher, or on a window or application state, before they
 * check a result. The watchers are event filters on the application and must exist before the
 * input they are to notice is sent.
 */
#include "Rivulo/MouseTracking.h"
#include "Rivulo/ScrollEnabled.h"
#include "Rivulo/StartRivulo.h"
#include "Rivulo/TooltipViewController.h"
#include "kit/Application.h"
#include "kit/Button.h"
#include "kit/Popover.h"
#include "kit/Window.h"
#include "kit/Printers.h"
#include "rx/DisposeBag.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollArea>
#include <QWheelEvent>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

// Xlib's macros clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace velora;

namespace {

Display* display()
{
    // This is Qt's own connection, so it must not be closed here. The native interface exists only
    // when Qt runs on its X11 platform plugin.
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

void movePointer(const QPoint& global)
{
    // A screen of -1 means the one the pointer is on. Xlib buffers requests, so without the flush
    // the move could sit unsent while a test waits for it.
    XTestFakeMotionEvent(display(), -1, global.x(), global.y(), CurrentTime);
    XFlush(display());
}

// Counts the pointer's arrivals in any of our windows, so a test knows Qt has seen a move.
struct MoveWatch : QObject {
    MoveWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Only QWindow objects count, so the same move is not counted again as it goes on to
        // widgets. Crossing into a window arrives as Enter, not as a move.
        if (watched->isWindowType() && (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter))
            ++moves;
        return false;
    }
    int moves = 0;
};

struct PressWatch : QObject {
    PressWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override
    {
        pressed = pressed || event->type() == QEvent::MouseButtonPress;
        return false;
    }
    bool pressed = false;
};

// Takes the wheel events that travel up to it.
struct WheelTaker : QWidget {
    void wheelEvent(QWheelEvent* event) override
    {
        ++wheels;
        event->accept();
    }
    int wheels = 0;
};

} // namespace

TEST(ScrollEnabledOnX11, AWheelADisabledScrollViewDropsReachesNoParent)
{
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "enabled" : "disabled");
        kit::Window window(QRect(0, 0, 200, 200));
        auto* parent = new WheelTaker;
        window.setContentView(parent);
        // Nothing to scroll, so an enabled scroll view passes the wheel on.
        auto* area = new QScrollArea(parent);
        area->setGeometry(20, 20, 120, 120);
        auto* content = new QWidget;
        content->resize(80, 80);
        area->setWidget(content);
        setScrollEnabled(*area, enabled);
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        MoveWatch watch;
        // The far point lies outside the 200 by 200 window, so the second move has to cross into
        // it, wherever the pointer was before.
        movePointer(QPoint(600, 600));
        movePointer(area->viewport()->mapToGlobal(QPoint(40, 40)));
        ASSERT_TRUE(test::waitUntil([&] { return watch.moves > 0; }));
        // X reports one wheel step down as a press and release of button 5.
        XTestFakeButtonEvent(display(), 5, True, CurrentTime);
        XTestFakeButtonEvent(display(), 5, False, CurrentTime);
        // A right click after the wheel: once it arrives, the wheel has been handled.
        PressWatch marker;
        XTestFakeButtonEvent(display(), 3, True, CurrentTime);
        XTestFakeButtonEvent(display(), 3, False, CurrentTime);
        XFlush(display());
        ASSERT_TRUE(test::waitUntil([&] { return marker.pressed; }));
        EXPECT_EQ(parent->wheels, enabled ? 1 : 0);
    }
}

TEST(MouseTrackingOnX11, AnInactiveApplicationHearsNothingUntilItIsActiveAgain)
{
    auto& application = kit::Application::shared();
    kit::Window window(QRect(0, 0, 300, 200));
    window.setContentView(new QWidget);
    auto* view = new QWidget(window.contentView());
    view->setGeometry(100, 80, 100, 60);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(test::waitUntil([&] { return application.isActive(); }));

    MoveWatch watch;
    movePointer(window.mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(test::waitUntil([&] { return watch.moves > 0; }));
    // The pointer rests at (10, 10), outside the view, and the subscription follows the switch, so
    // the list starts empty.
    setTracked(*view, true);
    QStringList events;
    rx::DisposeBag bag;
    mouseEvent(*view).subscribe([&](MouseEvent event) { events << (event == MouseEvent::in ? "in" : "out"); })
        .disposed(bag);

    // The focus leaves for the root window, as when another program is clicked.
    XSetInputFocus(display(), PointerRoot, RevertToPointerRoot, CurrentTime);
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return !application.isActive(); }));
    // Qt must be seen to get this move while inactive; otherwise an empty list could just mean
    // that the move had not arrived yet.
    const int before = watch.moves;
    movePointer(view->mapToGlobal(QPoint(50, 30)));
    ASSERT_TRUE(test::waitUntil([&] { return watch.moves > before; }));
    EXPECT_TRUE(events.isEmpty());

    window.activateWindow();
    ASSERT_TRUE(test::waitUntil([&] { return application.isActive(); }));
    movePointer(view->mapToGlobal(QPoint(55, 35)));
    EXPECT_TRUE(test::waitUntil([&] { return !events.isEmpty(); }));
    EXPECT_EQ(events, QStringList{"in"});
}

// An edge-3 tooltip under its button, saved for a person to look at.
TEST(TooltipOnX11, SitsUnderItsButton)
{
    // The controller needs this call before it can load its nib. Further down, view() comes before
    // the text is set, because a text given before loading is dropped.
    startRivulo();
    kit::Window window(QRect(40, 40, 360, 200));
    window.setContentView(new QWidget);
    window.contentView()->setAutoFillBackground(true);
    auto* button = new kit::Button(kit::Button::Type::Momentary, QStringLiteral("Set as wallpaper"), window.contentView());
    button->setGeometry(110, 60, 140, 28);
    window.makeKeyAndOrderFront();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto tooltip = std::make_shared<TooltipViewController>();
    kit::Popover popover;
    popover.setContentViewController(tooltip);
    tooltip->view();
    tooltip->setInfoString(QStringLiteral("3840 × 2160 · <b>Night</b> shows as typed"));
    popover.show(button->rect(), button, kit::RectEdge::MaxY);
    ASSERT_TRUE(popover.isShown());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popover.window()));
    const QRect shown = popover.window()->geometry();
    const QRect under = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    // QRect::bottom() is the last row inside: a button 28 high with its top at 100 ends at 127, so
    // the popover must start at 128.
    EXPECT_EQ(shown.top(), under.bottom() + 1);
    // One pixel of slack covers the rounding of centres for odd and even widths.
    EXPECT_NEAR(shown.center().x(), under.center().x(), 1);
    EXPECT_FALSE(popover.window()->isActiveWindow());

    // Lets pending paint events run before the picture is taken.
    QCoreApplication::processEvents();
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 480, 320);
    ASSERT_TRUE(shot.save(QDir::current().filePath(QStringLiteral("kit-tray-tooltip.png"))));
    popover.close();
}
