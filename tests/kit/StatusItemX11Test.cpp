#include "kit/Menu.h"
#include "kit/StatusItem.h"
#include "rx/DisposeBag.h"
#include "support/ChildProcess.h"
#include "support/TestSupport.h"
#include "support/X11Probe.h"

#include <QApplication>
#include <QProcess>
#include <QWidget>
#include <QtGui/qguiapplication_platform.h>
#include <gtest/gtest.h>

namespace {
// Named before Xlib makes None a macro.
constexpr auto noBackend = velora::kit::StatusItem::Backend::None;
} // namespace

// Xlib's macros clash with the headers above, so it comes last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace velora;

namespace {

Display* display()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->display();
}

bool trayOwned()
{
    return test::X11Probe().systemTrayOwner() != 0;
}

// The X window Qt made for the tray icon, found by its widget class.
::Window iconWindow()
{
    for (QWidget* top : QApplication::topLevelWidgets())
        if (QByteArray(top->metaObject()->className()).contains("SystemTrayIcon") && top->internalWinId())
            return ::Window(top->internalWinId());
    return 0;
}

::Window parentOf(::Window window)
{
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display(), window, &root, &parent, &children, &count))
        return 0;
    if (children)
        XFree(children);
    return parent;
}

// Where the window is on the screen, as the X server sees it.
QRect onScreen(::Window window)
{
    XWindowAttributes attributes;
    XGetWindowAttributes(display(), window, &attributes);
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates(display(), window, DefaultRootWindow(display()), 0, 0, &x, &y, &child);
    return QRect(x, y, attributes.width, attributes.height);
}

struct EnterWatch : QObject {
    EnterWatch() { qApp->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Enter && watched->isWidgetType())
            seen = true;
        return false;
    }
    bool seen = false;
};

// A standalone XEmbed tray, as small desktops run one.
struct Tray {
    Tray()
    {
        process.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                 QStringLiteral("left"), QStringLiteral("--height"), QStringLiteral("32")});
    }
    ~Tray()
    {
        process.terminate();
        process.waitForFinished(5000);
    }
    test::ChildProcess process;
};

} // namespace

TEST(StatusItemOnX11, IsEmbeddedInAnXEmbedTrayAClickArrivesAsMouseDownAndARightClickOpensItsMenu)
{
    ASSERT_FALSE(trayOwned()) << "another tray runs on this display";
    Tray tray;
    ASSERT_TRUE(tray.process.waitForStarted());
    ASSERT_TRUE(test::waitUntil([] { return trayOwned(); }));

    kit::StatusItem item;
    ASSERT_TRUE(test::waitUntil([&] { return item.backend() == kit::StatusItem::Backend::SystemTray; }));
    QImage image(22, 22, QImage::Format_ARGB32);
    image.fill(QColor(0x20, 0x80, 0xd0));
    item.setImage(image);

    ASSERT_TRUE(test::waitUntil([] {
        const ::Window icon = iconWindow();
        return icon && parentOf(icon) != DefaultRootWindow(display());
    }));
    ASSERT_TRUE(test::waitUntil([] {
        XWindowAttributes attributes;
        return XGetWindowAttributes(display(), iconWindow(), &attributes) && attributes.map_state == IsViewable;
    }));

    std::vector<kit::StatusItemEvent> events;
    rx::DisposeBag bag;
    item.events().subscribe([&](const kit::StatusItemEvent& event) { events.push_back(event); }).disposed(bag);
    const QPoint centre = onScreen(iconWindow()).center();
    // The press is sent once Qt has seen the pointer arrive over the icon.
    EnterWatch entered;
    XTestFakeMotionEvent(display(), -1, centre.x(), centre.y(), CurrentTime);
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return entered.seen; }));
    XTestFakeButtonEvent(display(), 1, True, CurrentTime);
    XTestFakeButtonEvent(display(), 1, False, CurrentTime);
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events[0].type, kit::StatusItemEvent::Type::LeftMouseDown);
    EXPECT_EQ(events[0].screenPoint, centre);

    // A right click opens the item's menu and is no click for the panel.
    kit::Menu menu;
    menu.addItem(QStringLiteral("Quit Velora"), {});
    item.setContextMenu(&menu);
    events.clear();
    XTestFakeButtonEvent(display(), 3, True, CurrentTime);
    XTestFakeButtonEvent(display(), 3, False, CurrentTime);
    XFlush(display());
    ASSERT_TRUE(test::waitUntil([&] { return menu.isOpen(); }));
    EXPECT_TRUE(events.empty());
    menu.cancelTracking();
}

// A small desktop's tray that starts after the program embeds the item, and one that ends
// leaves it unshown until the next comes.
TEST(StatusItemOnX11, FollowsAnXEmbedTrayThatComesAndGoes)
{
    ASSERT_FALSE(trayOwned()) << "another tray runs on this display";
    kit::StatusItem item;
    ASSERT_EQ(item.backend(), noBackend);
    std::vector<bool> shown;
    rx::DisposeBag bag;
    item.shown().subscribe([&](bool value) { shown.push_back(value); }).disposed(bag);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        {
            Tray tray;
            ASSERT_TRUE(tray.process.waitForStarted());
            ASSERT_TRUE(test::waitUntil([&] { return item.backend() == kit::StatusItem::Backend::SystemTray; }));
            ASSERT_TRUE(test::waitUntil([] {
                const ::Window icon = iconWindow();
                return icon && parentOf(icon) != DefaultRootWindow(display());
            }));
        }
        ASSERT_TRUE(test::waitUntil([&] { return item.backend() == noBackend; }));
    }
    EXPECT_EQ(shown, (std::vector<bool>{false, true, false, true, false}));
}
