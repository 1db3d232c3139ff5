#include "desktop/Screen.h"
#include "kit/Application.h"
#include "kit/Notifications.h"
#include "kit/Window.h"
#include "NotificationRecorder.h"
#include "Printers.h"
#include "support/TestSupport.h"

#include <QGuiApplication>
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
