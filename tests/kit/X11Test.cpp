#include "desktop/Screen.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "NotificationRecorder.h"
#include "Printers.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
#include <QWindow>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

// Xlib's macros clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

// Xlib names a type Window too, hence the qualified names below.
using namespace velora;

namespace {

// Output ids by name through Xlib, independently of the xcb code under test.
QHash<QString, std::uint32_t> outputsByName()
{
    QHash<QString, std::uint32_t> outputs;
    Display* display = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    for (int i = 0; i < resources->noutput; ++i) {
        XRROutputInfo* info = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        outputs.insert(QString::fromUtf8(info->name, info->nameLen), std::uint32_t(resources->outputs[i]));
        XRRFreeOutputInfo(info);
    }
    XRRFreeScreenResources(resources);
    return outputs;
}

} // namespace

TEST(ScreensOnX11, TheIdIsTheRandROutputId)
{
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    const auto outputs = outputsByName();
    const auto screens = velora::desktop::Screen::screens();
    ASSERT_FALSE(screens.isEmpty());
    for (const velora::desktop::Screen& screen : screens) {
        ASSERT_TRUE(outputs.contains(screen.name())) << screen.name().toStdString();
        EXPECT_EQ(screen.id(), outputs.value(screen.name()));
        EXPECT_EQ(screen.displayNumber(), QString::number(outputs.value(screen.name())));
    }
}

// The offscreen platform never deactivates the application, so this runs on a display.
TEST(ApplicationNotifications, ActivationFollowsTheFocusWindow)
{
    auto& application = kit::Application::shared();
    test::NotificationRecorder recorder(
        {kit::notification::applicationDidBecomeActive, kit::notification::applicationDidResignActive},
        {{static_cast<QObject*>(&application), "app"}});
    {
        kit::Window window(QRect(0, 0, 50, 50));
        window.makeKeyAndOrderFront();
        ASSERT_TRUE(test::waitUntil([&] { return application.isActive(); }));
        window.hide();
        ASSERT_TRUE(test::waitUntil([&] { return !application.isActive(); }));
    }
    EXPECT_EQ(recorder.lines, (QStringList{"NSApplicationDidBecomeActiveNotification app",
                                           "NSApplicationDidResignActiveNotification app"}));
}

namespace {

bool redirectRefused = false;

// A window manager of the test's own that does not reparent: it maps what is asked and applies
// each configure request, keeping the height the window has while `keepsHeight`, as a manager
// answering an older request does.
class StubbornManager {
public:
    StubbornManager() : display_(XOpenDisplay(nullptr))
    {
        redirectRefused = false;
        const auto previous = XSetErrorHandler([](::Display*, XErrorEvent*) { return int(redirectRefused = true); });
        XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
        XSync(display_, False);
        XSetErrorHandler(previous);
    }
    ~StubbornManager() { XCloseDisplay(display_); }
    StubbornManager(const StubbornManager&) = delete;
    StubbornManager& operator=(const StubbornManager&) = delete;

    bool manages() const { return !redirectRefused; }
    bool keepsHeight = false;

    void serve()
    {
        while (XPending(display_)) {
            XEvent event;
            XNextEvent(display_, &event);
            if (event.type == MapRequest) {
                XMapWindow(display_, event.xmaprequest.window);
            } else if (event.type == ConfigureRequest) {
                const XConfigureRequestEvent& asked = event.xconfigurerequest;
                XWindowChanges changes{asked.x, asked.y, asked.width, asked.height, 0, 0, 0};
                if (keepsHeight) {
                    XWindowAttributes now;
                    XGetWindowAttributes(display_, asked.window, &now);
                    changes.height = now.height;
                }
                XConfigureWindow(display_, asked.window, unsigned(asked.value_mask & (CWX | CWY | CWWidth | CWHeight)), &changes);
            }
        }
        XFlush(display_);
    }

    QRect geometry(unsigned long window) const
    {
        XWindowAttributes attributes;
        if (!XGetWindowAttributes(display_, window, &attributes))
            return {};
        return QRect(attributes.x, attributes.y, attributes.width, attributes.height);
    }

private:
    ::Display* display_;
};

} // namespace

// A manager that kept the window's old height while it moved leaves the window that size on the
// screen: the next frame asked for is the one the server gets, its size included, not the size
// the server last told.
TEST(WindowOnX11, AFrameAskedForAfterAManagerKeptTheOldSizeIsTheOneTheServerGets)
{
    StubbornManager manager;
    if (!manager.manages())
        GTEST_SKIP() << "another window manager runs on this display";
    kit::Window window(QRect(100, 50, 260, 484));
    window.show();
    const auto onServer = [&](const QRect& frame) {
        return test::waitUntil([&] {
            manager.serve();
            return manager.geometry(window.winId()) == frame && window.windowHandle()->geometry() == frame;
        });
    };
    ASSERT_TRUE(onServer(QRect(100, 50, 260, 484)));
    manager.keepsHeight = true;
    window.setFrame(QRect(120, 50, 260, 457));
    ASSERT_TRUE(onServer(QRect(120, 50, 260, 484))) << "the manager kept the height";
    manager.keepsHeight = false;
    window.setFrame(QRect(140, 50, 260, 457));
    EXPECT_TRUE(onServer(QRect(140, 50, 260, 457))) << "the server has a height of " << manager.geometry(window.winId()).height();
    EXPECT_EQ(window.frame(), QRect(140, 50, 260, 457));
}
