/*
 * Exercises the window wrapper through real Qt widgets: closing, delegate calls, content
 * ownership, flags, placement, child windows and the controller that loads a window. The closing
 * tests share a recording delegate, whose list of calls shows both which hooks ran and in which
 * order. Two routes to a close are kept apart, a request that asks the delegate first and close(),
 * which does not. Tests that centre a window put the pointer on the primary screen beforehand, as
 * the pointer picks the screen when no shown owner does.
 */
#include "kit/Panel.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "kit/WindowController.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QWindow>
#include <QScreen>
#include <QTest>
#include "Printers.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// Logs each hook by name and answers a close request with allowClose, so a test can turn refusal
// on and off between two requests to the same window.
struct Delegate : WindowDelegate {
    bool allowClose = true;
    QStringList calls;
    bool windowShouldClose(Window&) override
    {
        calls << "shouldClose";
        return allowClose;
    }
    void windowWillClose(Window&) override { calls << "willClose"; }
    void windowDidResize(Window&) override { calls << "didResize"; }
    void windowDidExitFullScreen(Window&) override { calls << "didExitFullScreen"; }
};

// A close request from the window system, as the title bar's close button sends it: a
// spontaneous close event, after which Qt hides the window unless the event was ignored.
void userClose(Window& window)
{
    QCloseEvent event;
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() is called directly because QCoreApplication::sendEvent() would clear the
    // spontaneous flag set just above.
    qApp->notify(&window, &event);
    if (event.isAccepted())
        window.hide();
}

} // namespace

TEST(WindowDelegate, ARefusedCloseKeepsTheWindowOpen)
{
    Window window(QRect(0, 0, 100, 100));
    Delegate delegate;
    delegate.allowClose = false;
    window.setDelegate(&delegate);
    window.show();

    window.performClose();
    userClose(window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(delegate.calls, (QStringList{"shouldClose", "shouldClose"}));

    delegate.allowClose = true;
    userClose(window);
    EXPECT_FALSE(window.isVisible());
    // mid(2) skips the two refused requests, leaving the calls of the granted one.
    EXPECT_EQ(delegate.calls.mid(2), (QStringList{"shouldClose", "willClose"}));
}

TEST(WindowDelegate, CloseItselfNeverAsks)
{
    Window window(QRect(0, 0, 100, 100));
    Delegate delegate;
    delegate.allowClose = false;
    window.setDelegate(&delegate);
    window.show();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(delegate.calls, QStringList{"willClose"});
}

TEST(WindowDelegate, IsToldOfResizeAndLeavingFullScreen)
{
    Window window(QRect(0, 0, 100, 100));
    Delegate delegate;
    window.setDelegate(&delegate);
    window.show();
    window.resize(150, 100);
    // Asking for the size the window already has is no resize, so it must not add a second call;
    // nor may the full-screen round trip below, since the count is taken after it.
    window.resize(150, 100);
    window.setWindowState(Qt::WindowFullScreen);
    window.setWindowState(Qt::WindowNoState);
    EXPECT_EQ(delegate.calls.count("didResize"), 1);
    EXPECT_EQ(delegate.calls.count("didExitFullScreen"), 1);
}

TEST(WindowDelegate, IsHeldWithoutOwningIt)
{
    Window window(QRect(0, 0, 100, 100));
    {
        Delegate delegate;
        window.setDelegate(&delegate);
        EXPECT_EQ(window.delegate(), &delegate);
    }
    // The delegate's scope has ended; the window must report null rather than a dangling pointer,
    // and a close with no delegate goes ahead.
    EXPECT_EQ(window.delegate(), nullptr);
    window.show();
    window.performClose();
    EXPECT_FALSE(window.isVisible());
}

TEST(Window, ContentViewOwnership)
{
    auto controller = std::make_shared<ViewController>();
    // A QPointer turns null when its object is deleted, which is how the replacement below is
    // observed.
    QPointer<QWidget> plain = new QWidget;
    {
        Window window(QRect(0, 0, 100, 100));
        window.setContentView(plain);
        window.setContentViewController(controller);
        EXPECT_TRUE(plain.isNull()) << "a replaced plain content view is deleted";
        // A view put in place of the controller's leaves the controller's view with it.
        auto* background = new QWidget;
        window.setContentView(background);
        EXPECT_EQ(window.contentViewController(), controller);
        EXPECT_EQ(controller->view()->parentWidget(), nullptr);
        // Parenting the controller's view under the background sets a trap: Qt deletes children
        // with their parent, so the view lives on only if the window detaches it while being
        // destroyed.
        controller->view()->setParent(background);
    }
    EXPECT_TRUE(controller->isViewLoaded()) << "the window gives the controller's view back when it goes";
}

TEST(Window, StyleAndLevelBecomeWindowFlags)
{
    Window borderless(QRect(0, 0, 10, 10), Window::Borderless);
    borderless.setLevel(WindowLevel::BelowDesktop);
    borderless.setIgnoresMouseEvents(true);
    borderless.setHasShadow(false);
    borderless.setOpaque(false);
    const Qt::WindowFlags flags = borderless.windowFlags();
    EXPECT_TRUE(flags & Qt::FramelessWindowHint);
    EXPECT_TRUE(flags & Qt::WindowStaysOnBottomHint);
    EXPECT_TRUE(flags & Qt::WindowTransparentForInput);
    EXPECT_TRUE(flags & Qt::NoDropShadowWindowHint);
    EXPECT_TRUE(flags & Qt::WindowDoesNotAcceptFocus) << "borderless windows do not become key";
    EXPECT_FALSE(borderless.isOpaque());

    Panel panel(QRect(0, 0, 10, 10), Window::NonactivatingPanel);
    panel.setLevel(WindowLevel::BelowMainMenu);
    // The window type is a value within the mask, not a single bit, so it is compared after
    // masking instead of tested with &.
    EXPECT_EQ(panel.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_TRUE(panel.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(panel.testAttribute(Qt::WA_ShowWithoutActivating));
}

TEST(Window, ChangingFlagsKeepsAShownWindowShown)
{
    Window window(QRect(0, 0, 10, 10));
    window.show();
    // QWidget::setWindowFlags() hides a visible widget, so a level change made through it has to
    // show the window again.
    window.setLevel(WindowLevel::Floating);
    EXPECT_TRUE(window.isVisible());
}

TEST(Window, ContentRectIsPlacedOnTheGivenScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    Window window(QRect(10, 20, 30, 40), Window::Borderless, screen);
    // The rectangle given to the constructor counts from the screen's top-left corner: on a screen
    // at (1920, 0) the window would land at (1930, 20).
    EXPECT_EQ(window.geometry(), QRect(screen->geometry().topLeft() + QPoint(10, 20), QSize(30, 40)));
    window.setFrame(QRect(5, 6, 70, 80));
    EXPECT_EQ(window.frame(), QRect(5, 6, 70, 80));
}

TEST(Window, ChildWindowsMoveWithTheirParent)
{
    Window parent(QRect(100, 100, 200, 200));
    Window child(QRect(150, 150, 50, 50), Window::Borderless);
    parent.show();
    child.show();
    parent.addChildWindow(&child);
    EXPECT_EQ(parent.childWindows(), QList<Window*>{&child});
    EXPECT_EQ(child.parentWindow(), &parent);

    parent.move(parent.pos() + QPoint(30, -20));
    // The child shifts by the parent's own movement: (150, 150) + (30, -20) = (180, 130).
    EXPECT_EQ(child.pos(), QPoint(180, 130));

    parent.removeChildWindow(&child);
    parent.move(parent.pos() + QPoint(10, 10));
    EXPECT_EQ(child.pos(), QPoint(180, 130));
    EXPECT_EQ(child.parentWindow(), nullptr);
}

TEST(Window, CenterPlacesOverTheOwnerWhileItIsShownElseOnThePointersScreen)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QCursor::setPos(screen->geometry().center());
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* name;
        bool withOwner;
        bool ownerShown;
        QSize size;
    };
    const Case cases[] = {
        {"over the shown owner", true, true, {200, 100}},
        {"the owner hidden", true, false, {200, 100}},
        {"no owner", false, false, {200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window owner(QRect(60, 40, 400, 300));
        if (c.ownerShown)
            owner.show();
        Window window(QRect(QPoint(0, 0), c.size));
        window.center(c.withOwner ? &owner : nullptr);
        window.show();
        EXPECT_EQ(window.geometry().size(), c.size);
        // Only a visible owner is centred on; a hidden one still becomes the owner and transient
        // parent, as the checks after this branch expect, but placement falls back to the screen.
        if (c.ownerShown) {
            EXPECT_EQ(window.geometry().center(), owner.geometry().center());
        } else {
            // Placed by its frame before the decorations were known: off by their size at most.
            const QRect frame = window.frameGeometry();
            EXPECT_TRUE(area.contains(frame));
            // The slack is what the decorations add: a frame 30 wider than the content may have
            // its centre up to 30 off, and a window without decorations must be exact.
            EXPECT_LE(std::abs(frame.center().x() - area.center().x()), frame.width() - c.size.width());
            EXPECT_LE(std::abs(frame.center().y() - area.center().y()), frame.height() - c.size.height());
        }
        EXPECT_EQ(window.windowHandle()->transientParent(), c.withOwner ? owner.windowHandle() : nullptr);
        EXPECT_EQ(window.owner(), c.withOwner ? &owner : nullptr);
        EXPECT_EQ(window.windowType(), c.withOwner ? Qt::Dialog : Qt::Window);
    }

}

// A window larger than the free area shrinks until its frame fits, no smaller than its minimum
// size; where even that runs off, it opens maximised.
TEST(Window, CenterFitsTheFrameIntoTheFreeArea)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    QCursor::setPos(screen->geometry().center());
    const QRect area = screen->availableGeometry();
    struct Case {
        const char* name;
        QSize size;
        QSize minimum;
        bool maximised;
    };
    const Case cases[] = {
        {"fits", area.size() / 2, {}, false},
        {"too tall", {area.width() / 2, area.height() + 100}, {}, false},
        {"too large", area.size() + QSize(100, 100), area.size() / 2, false},
        {"minimum too tall with its frame", area.size() + QSize(100, 100), {area.width() / 2, area.height()}, true},
        {"minimum taller than the screen", area.size() + QSize(100, 100), {area.width() / 2, area.height() + 50}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Window window(QRect(QPoint(0, 0), c.size));
        // The minimum goes in before center(), which has to know how far it may shrink the window.
        window.setContentMinSize(c.minimum);
        window.center();
        window.show();
        // Lets the window system's replies arrive before the frame and state are read.
        QCoreApplication::processEvents();
        const QRect frame = window.frameGeometry();
        EXPECT_TRUE(area.contains(frame));
        EXPECT_EQ(window.isMaximized(), c.maximised);
        if (c.maximised) {
            // Where the window manager keeps minimum sizes, the maximised window fits as well.
            EXPECT_LE(window.minimumHeight() + frame.height() - window.height(), area.height());
            EXPECT_EQ(window.minimumWidth(), c.minimum.width());
            // Un-maximised, it is no larger than the screen either.
            EXPECT_TRUE(area.contains(window.normalGeometry()));
            continue;
        }
        // The frame has to fit, so the content gives up the decorations' width: in an area 1000
        // wide with 4 of borders, a request for 1100 ends at 996.
        EXPECT_EQ(window.width(), std::min(c.size.width(), area.width() - (frame.width() - window.width())));
        // The frame fills the area's height exactly when the request was taller than the area; a
        // window that already fitted keeps a shorter frame.
        EXPECT_EQ(frame.height() == area.height(), c.size.height() > area.height()) << "shrunk only as needed";
    }
}

TEST(Window, TheCloseKeyClosesAClosableWindowThroughItsDelegate)
{
    for (const bool closable : {true, false}) {
        SCOPED_TRACE(closable ? "closable" : "not closable");
        Window window(QRect(0, 0, 100, 100), closable ? Window::StyleMask(Window::Titled | Window::Closable)
                                                      : Window::StyleMask(Window::Titled));
        Delegate delegate;
        window.setDelegate(&delegate);
        window.show();
        QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_EQ(window.isVisible(), !closable);
        // Without the Closable style the key does nothing, and the delegate is not even asked.
        EXPECT_EQ(delegate.calls, closable ? (QStringList{"shouldClose", "willClose"}) : QStringList());
    }
}

TEST(WindowController, LoadsItsWindowOnceAndOwnsIt)
{
    struct Controller : WindowController {
        int loads = 0;
        int didLoads = 0;
        QPointer<Window> made;
        void loadWindow() override
        {
            ++loads;
            made = new Window(QRect(0, 0, 100, 100));
            setWindow(made);
        }
        void windowDidLoad() override { ++didLoads; }
    };
    QPointer<Window> window;
    {
        Controller controller;
        window = controller.window();
        // The first window() call loads the window; later ones must hand back the same object,
        // which the load counters confirm at the end.
        EXPECT_EQ(controller.window(), window);
        EXPECT_EQ(window->windowController(), &controller);
        controller.showWindow();
        EXPECT_TRUE(window->isVisible());
        controller.close();
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(controller.loads, 1);
        EXPECT_EQ(controller.didLoads, 1);
    }
    // The controller's destruction deleted the window it had been given through setWindow().
    EXPECT_TRUE(window.isNull());
}
