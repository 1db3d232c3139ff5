/*
 * Drives the menu controller through a fake status item that sends clicks and moves and records
 * pictures and highlight, with the panel itself real. A press opens the panel under the icon or
 * starts its fade-out, which ends as the virtual clock advances; releases, focus loss,
 * notifications and icon moves act on the same open state. The rest covers the right-click menu
 * and the icon's frames: their restart, contrast and a missing picture. Press times come from the
 * events, while fades and frames follow the scheduler, so tests set the two independently.
 */
#include "Menu/MenuController.h"
#include "Menu/MenuPanel.h"
#include "foundation/NotificationCenter.h"
#include "kit/Application.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/ViewController.h"
#include "resources/Resources.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/Contrast.h"
#include "support/FakeMenuStatusItem.h"
#include "support/TestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;

namespace {

// The fixed 260 by 300 size gives the panel a known frame: with the icon at (300, 0) and 24 high,
// that is (300, 24, 260, 300).
class SizedContent final : public kit::ViewController {
protected:
    void loadView() override
    {
        auto* view = new QWidget();
        view->resize(260, 300);
        setView(view);
    }
};

struct PanelFixture {
    std::shared_ptr<rx::TestScheduler> scheduler = rx::TestScheduler::create();
    rx::TestSchedulerScope scope{scheduler};
    std::shared_ptr<test::FakeMenuStatusItem::State> item = std::make_shared<test::FakeMenuStatusItem::State>();
    std::shared_ptr<MenuController> controller;

    PanelFixture()
    {
        // The icon's frames come from the :/images resources, so these are loaded before the
        // controller is made.
        resources::load();
        item->geometry = QRect(300, 0, 24, 24);
        controller = MenuController::create(std::make_shared<SizedContent>(),
                                            MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 32),
                                            std::make_unique<test::FakeMenuStatusItem>(item));
    }
    // The time is in seconds and belongs to the event; advancing the scheduler does not change it.
    // A hold lasts from the time of a press to that of the release sent after it.
    void send(kit::StatusItemEvent::Type type, double time, bool command = false)
    {
        item->events.onNext({kit::StatusItemEvent{type, QPoint(310, 10), time}, command});
    }
    void down(double time, bool command = false) { send(kit::StatusItemEvent::Type::LeftMouseDown, time, command); }
    void up(double time) { send(kit::StatusItemEvent::Type::LeftMouseUp, time); }
};

} // namespace

TEST(MenuController, AClickOpensUnderTheIconAndASecondFadesItOut)
{
    PanelFixture f;
    f.down(1.0);
    f.up(1.1);
    EXPECT_TRUE(f.controller->isOpen());
    EXPECT_FALSE(f.controller->isOpening());
    EXPECT_TRUE(f.controller->panel()->isVisible());
    EXPECT_EQ(f.controller->panel()->frame().topLeft(), QPoint(300, 24));
    EXPECT_TRUE(f.item->highlighted);

    f.down(2.0);
    EXPECT_FALSE(f.controller->isOpen());
    // The controller counts as closed at once, while the panel and the highlight last until the
    // fade ends, later than 200 ms and by 300 ms.
    f.scheduler->advanceBy(200ms);
    EXPECT_TRUE(f.controller->panel()->isVisible()) << "still fading";
    EXPECT_TRUE(f.item->highlighted);
    f.scheduler->advanceBy(100ms);
    EXPECT_FALSE(f.controller->panel()->isVisible());
    EXPECT_FALSE(f.item->highlighted);
}

// The tray moves the icon of an open panel, as hosts do when the screen changes: the panel hangs
// under it again once the move is heard, and asks nothing meanwhile. An icon moved off every screen gets a moment to come back, the panel kept
// inside a screen meanwhile; then the panel closes.
TEST(MenuController, AnOpenPanelFollowsItsIconAndClosesWhenTheIconStaysOffEveryScreen)
{
    PanelFixture f;
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    f.down(1.0);
    ASSERT_EQ(f.controller->panel()->frame().topLeft(), QPoint(300, 24));
    f.item->geometry = QRect(400, 0, 24, 24);
    f.scheduler->advanceBy(1s);
    EXPECT_EQ(f.controller->panel()->frame().topLeft(), QPoint(300, 24)) << "placed again with no word of a move";
    f.item->moves.onNext({});
    EXPECT_EQ(f.controller->panel()->frame().topLeft(), QPoint(400, 24)) << "the panel stayed where the icon was";

    f.item->geometry = QRect(screen.right() + 200, 0, 24, 24);
    f.item->moves.onNext({});
    EXPECT_TRUE(f.controller->isOpen());
    EXPECT_TRUE(screen.contains(f.controller->panel()->frame())) << "left outside the screen";
    // Closing takes two steps: within this second the wait for the icon runs out and isOpen()
    // turns false, and the next second covers the fade.
    f.scheduler->advanceBy(1s);
    EXPECT_FALSE(f.controller->isOpen()) << "still open with its icon off every screen";
    f.scheduler->advanceBy(1s);
    EXPECT_FALSE(f.controller->panel()->isVisible());
}

// A window manager may answer an older request of the panel's after the newest one (a screen
// changed twice in quick succession): the open panel goes back where it was last placed, and a
// manager that keeps moving it is not fought without end.
TEST(MenuController, AnOpenPanelMovedOrResizedByAnotherGoesBackWhereItWasPlaced)
{
    PanelFixture f;
    f.down(1.0);
    MenuPanel* panel = f.controller->panel();
    const QRect placed = panel->frame();
    ASSERT_EQ(placed, QRect(300, 24, 260, 300));
    // Stands for a late answer of the window manager: position and height both differ from what
    // was placed. The panel's return is waited for with a time limit, as it need not happen within
    // this call.
    panel->setFrame(QRect(200, 0, 260, 340));
    ASSERT_TRUE(test::waitUntil([&] { return panel->frame() == placed; }))
        << "left at " << panel->frame().y() << " " << panel->frame().height();

    int moves = 0;
    // Each turn moves the panel away again and lets pending events run. The loop stops once the
    // panel is left where it was put, so reaching 20 would mean it went back every time.
    for (; moves < 20; ++moves) {
        panel->setFrame(QRect(200, 0, 260, 340));
        QCoreApplication::processEvents();
        if (panel->frame() != placed)
            break;
    }
    EXPECT_LT(moves, 20) << "the panel fought the manager without end";
}

TEST(MenuController, AReleaseCloseOnlyAfterAHoldOfMoreThanTheLimit)
{
    // The limit itself does not close: a hold of 0.36 s does, while 0.35 s and a quick 0.1 s click
    // leave the panel open.
    const struct {
        double held;
        bool open;
    } cases[] = {{0.36, false}, {0.35, true}, {0.1, true}};
    for (const auto& c : cases) {
        // A fresh fixture for each case, as a panel left open by one would turn the next press
        // into a close.
        PanelFixture f;
        f.down(10.0);
        f.up(10.0 + c.held);
        EXPECT_EQ(f.controller->isOpen(), c.open) << c.held;
    }
}

TEST(MenuController, CtrlClicksAreIgnored)
{
    PanelFixture f;
    f.down(1.0, true);
    EXPECT_FALSE(f.controller->isOpen());
    f.down(2.0);
    f.down(3.0, true);
    EXPECT_TRUE(f.controller->isOpen());
}

TEST(MenuController, ReopeningDuringTheFadeStaysAtFullAlpha)
{
    PanelFixture f;
    f.down(1.0);
    f.down(2.0);
    // Part-way into the fade the alpha is already below 1. The full second after the new press
    // gives a leftover of the old fade time to hide the panel or clear the highlight, had
    // reopening not ended it.
    f.scheduler->advanceBy(150ms);
    EXPECT_LT(f.controller->panel()->alphaValue(), 1.0);
    f.down(3.0);
    f.scheduler->advanceBy(1s);
    EXPECT_TRUE(f.controller->isOpen());
    EXPECT_TRUE(f.controller->panel()->isVisible());
    EXPECT_DOUBLE_EQ(f.controller->panel()->alphaValue(), 1.0);
    EXPECT_TRUE(f.item->highlighted);
}

TEST(MenuController, LosingKeyClosesOnlyWhenNotOpening)
{
    PanelFixture f;
    f.down(1.0);
    // Called by hand in place of the window system. The press alone has finished the opening, so
    // the loss of focus counts and closes the panel.
    f.controller->windowDidResignKey(*f.controller->panel());
    EXPECT_FALSE(f.controller->isOpen());
}

TEST(MenuController, TheAccessibilityPressTogglesFromAnySender)
{
    PanelFixture f;
    int sender = 0;
    NotificationCenter::defaultCenter().post(MenuController::accessibilityPressNotification, &sender);
    EXPECT_TRUE(f.controller->isOpen());
    NotificationCenter::defaultCenter().post(MenuController::accessibilityPressNotification);
    EXPECT_FALSE(f.controller->isOpen());
}

TEST(MenuController, TheItemsRightClickMenuOffersOnlyQuitWhichEndsTheRun)
{
    PanelFixture f;
    ASSERT_EQ(f.item->contextMenu, &f.controller->contextMenu());
    kit::Menu& menu = f.controller->contextMenu();
    ASSERT_EQ(menu.numberOfItems(), 1);
    kit::MenuItem* quit = menu.itemAt(0);
    EXPECT_EQ(quit->title(), "Quit Velora");
    EXPECT_TRUE(quit->isEnabled());

    struct Delegate : kit::ApplicationDelegate {
        // Ties the queued exit to the delegate's life: the call is dropped if this object goes
        // first.
        QObject lifetime;
        std::function<void()> onLaunch;
        int terminations = 0;
        void applicationDidFinishLaunching() override { onLaunch(); }
        void applicationWillTerminate() override { ++terminations; }
    } delegate;
    delegate.onLaunch = [&] {
        quit->qAction()->trigger();
        // A run the choice did not end ends with 2 here, so the test cannot hang.
        QMetaObject::invokeMethod(&delegate.lifetime, [] { QCoreApplication::exit(2); }, Qt::QueuedConnection);
    };
    kit::Application::shared().setDelegate(&delegate);
    EXPECT_EQ(kit::Application::shared().run(), 0);
    // The delegate is local, so the shared application has to let go of it before the test
    // returns.
    kit::Application::shared().setDelegate(nullptr);
    EXPECT_EQ(delegate.terminations, 1);
}

TEST(MenuController, EachWriteOfAnimateRestartsFromFrameZero)
{
    PanelFixture f;
    f.controller->setAnimate(true);
    // At about 33 ms a frame, 200 ms reach frame 6 or so, while 40 ms after the restart reach only
    // frame 1.
    f.scheduler->advanceBy(200ms);
    EXPECT_GT(f.controller->frameIndex(), 3);
    f.controller->setAnimate(true);
    EXPECT_EQ(f.controller->frameIndex(), 0);
    f.scheduler->advanceBy(40ms);
    EXPECT_EQ(f.controller->frameIndex(), 1);
    f.controller->setAnimate(false);
    // Counted after stopping, because the stop may itself set frame 0 again; from here on no
    // further image may come.
    const int shown = f.item->imagesSet;
    f.scheduler->advanceBy(1s);
    EXPECT_EQ(f.controller->frameIndex(), 0);
    EXPECT_EQ(f.item->imagesSet, shown) << "stopped";
}

// Trays are black, white or anything between: every frame the item shows stands out on both ends.
TEST(MenuController, TheIconReadsOnADarkAndOnALightTray)
{
    PanelFixture f;
    f.controller->setAnimate(true);
    // A handful of frames spread over the animation.
    for (int step = 0; step < 5; ++step) {
        // Seven frames at 30 a second for each step, so the five looks fall near 7, 14, 21, 28 and
        // 35 frames into the run.
        f.scheduler->advanceBy(std::chrono::microseconds(1000000 / 30) * 7);
        const QImage icon = f.item->image;
        ASSERT_FALSE(icon.isNull());
        for (const QColor tray : {QColor(Qt::black), QColor(Qt::white)}) {
            QImage shown(icon.size(), QImage::Format_RGB32);
            shown.fill(tray);
            // Transparent pixels take the tray's colour and so do not count as standing out. The
            // temporary painter ends with the statement, which leaves the image free to be read.
            QPainter(&shown).drawImage(0, 0, icon);
            int standing = 0;
            for (int y = 0; y < shown.height(); ++y)
                for (int x = 0; x < shown.width(); ++x)
                    standing += test::contrastRatio(shown.pixelColor(x, y), tray) >= 4.5;
            EXPECT_GE(standing, shown.width() * shown.height() / 10) << "step " << step << " on " << tray.name().toStdString();
        }
    }
    f.controller->setAnimate(false);
}

} // namespace velora

namespace velora {

TEST(MenuController, AMissingFrameKeepsTheLastOneAndIsReportedOnce)
{
    auto scheduler = rx::TestScheduler::create();
    const rx::TestSchedulerScope scope(scheduler);
    resources::load();
    test::ConsoleCapture console;
    auto item = std::make_shared<test::FakeMenuStatusItem::State>();
    // Frames 0 to 31 exist under this name; a count of 40 asks for eight that do not.
    auto controller = MenuController::create(std::make_shared<SizedContent>(),
                                             MenuIcon(QStringLiteral(":/images"), 2, QStringLiteral("Notification"), 40),
                                             std::make_unique<test::FakeMenuStatusItem>(item));
    controller->setAnimate(true);
    // 1400 ms are about 42 frames, so the run passes all eight missing ones, 32 to 39; only the
    // first is reported, and the last picture found stays on the item.
    scheduler->advanceBy(std::chrono::milliseconds(1400));
    EXPECT_FALSE(item->image.isNull()) << "the last frame stays";
    EXPECT_EQ(console.lines(), QStringList{QStringLiteral("Menu icon: no frame named Notification_32")});
    controller->setAnimate(false);
}

} // namespace velora
