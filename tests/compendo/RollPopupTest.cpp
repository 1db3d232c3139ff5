/*
 * Drives the popup through its view model and checks what appears, for how long, and which clicks
 * it lets through. PopupScreen stacks the popup's view over a button that fills the window and
 * counts the clicks reaching it. States go in with send() at absolute virtual times, so the
 * two-second hide is tested to the millisecond without waiting for it. Text and visibility are
 * read back from the child widgets by object name.
 */
#include "Compendo/RollPopupViewController.h"
#include "Compendo/RollPopupViewModel.h"
#include "kit/EdgePins.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "support/TestSupport.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using State = RollPopupViewModel::State;
using Location = RollPopupViewModel::Location;

namespace {

// A screen with one big button under the popup's view, on virtual time.
struct PopupScreen {
    explicit PopupScreen(Location location, std::optional<QString> title = QStringLiteral("Sea <b>Views</b>"))
        : window(QRect(0, 0, 800, 600)), content(new QWidget), screenButton(new QPushButton(content)),
          model(std::make_shared<RollPopupViewModel>(location, rx::Observable<std::optional<QString>>::just(title))),
          controller(std::make_shared<RollPopupViewController>(model))
    {
        window.setContentView(content);
        // The button fills the content, so a click that the popup doesn't take shows up in
        // `screenClicks`.
        kit::EdgePins::pin(*screenButton);
        QObject::connect(screenButton, &QPushButton::clicked, [this] { ++screenClicks; });
        // Parented after the button, which puts the popup's view above it in Qt's stacking order.
        // The click test depends on that order.
        controller->view()->setParent(content);
        kit::EdgePins::pin(*controller->view());
        window.makeKeyAndOrderFront();
        // Window activation comes from the platform, not from virtual time, so this is a real
        // wait. It is an EXPECT because GoogleTest's ASSERT macros can't be used in a constructor.
        EXPECT_TRUE(test::waitUntil([&] { return window.isActiveWindow(); }));
        at(0);
    }

    // Takes a time since the start, not a delay, so successive calls in a test name increasing
    // times.
    void at(int ms) { scheduler->advanceTo(std::chrono::milliseconds(ms)); }
    void send(State state, int ms)
    {
        at(ms);
        model->state().onNext(state);
        // Advancing by zero runs the work that is due now without moving the clock, so the popup
        // has reacted at exactly `ms` when this returns.
        scheduler->advanceBy(0ms);
    }
    QWidget* toast() const { return controller->view()->findChild<QWidget*>(QStringLiteral("toast")); }
    bool shown() const { return toast()->isVisible(); }
    QString text() const { return controller->view()->findChild<QLabel*>(QStringLiteral("popupText"))->text(); }
    QString title() const { return controller->view()->findChild<QLabel*>(QStringLiteral("popupTitle"))->text(); }
    // The click goes to the window and not to a chosen widget, so Qt's own hit testing decides
    // whether the toast or the button gets it.
    void click(const QPoint& point) { QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, point); }

    rx::TestSchedulerPtr scheduler = rx::TestScheduler::create();
    // Declared ahead of the window, the model and the controller, so the scope is in place while
    // they are built and is still there when they are destroyed.
    rx::TestSchedulerScope scope{scheduler};
    kit::Window window;
    QWidget* content;
    QPushButton* screenButton;
    int screenClicks = 0;
    std::shared_ptr<RollPopupViewModel> model;
    std::shared_ptr<RollPopupViewController> controller;
};

} // namespace

// Under a collection's title the Roll states say where the collection stands, as one picture added
// or removed changes it too; the preview's are about its one picture.
TEST(RollPopup, TheRollStatesSayWhatChangedWhereThePopupIs)
{
    const struct {
        Location location;
        const char* added;
        const char* removed;
    } cases[] = {{Location::collection, "In Roll", "Not in Roll"}, {Location::preview, "Added to Roll", "Removed from Roll"}};
    // A fresh screen for each location keeps the clock and the text of one case out of the next.
    for (const auto& c : cases) {
        PopupScreen screen(c.location);
        screen.send(State::addedToRoll, 100);
        EXPECT_EQ(screen.text(), QString::fromUtf8(c.added));
        screen.send(State::removedFromRoll, 200);
        EXPECT_EQ(screen.text(), QString::fromUtf8(c.removed));
    }
}

TEST(RollPopup, ShowsOneTextPerStateUntilTwoSecondsAfterTheLast)
{
    PopupScreen screen(Location::collection);
    EXPECT_FALSE(screen.shown());

    struct Case {
        State state;
        const char* text;
    };
    const Case cases[] = {
        {State::addedToRoll, "In Roll"},
        {State::removedFromRoll, "Not in Roll"},
        {State::inProgress, "Setting as desktop picture"},
        {State::loaded, "Set as desktop picture"},
        {State::notInRoll, "Not in Roll"},
    };
    // The five states are sent at 1500, 3000, 4500, 6000 and 7500 ms. As the gaps are shorter than
    // two seconds, the popup stays up throughout if each state restarts the countdown.
    int now = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        now += 1500;   // each comes before the previous one hides
        screen.send(c.state, now);
        EXPECT_TRUE(screen.shown());
        EXPECT_EQ(screen.text(), QString::fromUtf8(c.text));
        // The tags in the title come back as typed, which shows that the label's text is neither
        // stripped nor escaped on the way.
        EXPECT_EQ(screen.title(), QStringLiteral("Sea <b>Views</b>"));
    }
    EXPECT_EQ(screen.controller->view()->findChild<QLabel*>(QStringLiteral("popupTitle"))->textFormat(), Qt::PlainText)
        << "catalogue titles are plain text";
    // The last state came at 7500 ms, so the popup is still up at 9499 and gone at 9500.
    screen.at(now + 1999);
    EXPECT_TRUE(screen.shown());
    screen.at(now + 2000);
    EXPECT_FALSE(screen.shown());

    // An unknown state changes nothing; none hides at once.
    screen.send(static_cast<State>(9), now + 3000);
    // The unknown value arrives while the popup is hidden and must not bring it up.
    EXPECT_FALSE(screen.shown());
    screen.send(State::addedToRoll, now + 4000);
    // Sent half a second into a visible popup: the text of the last known state has to stay.
    screen.send(static_cast<State>(-1), now + 4500);
    EXPECT_EQ(screen.text(), QStringLiteral("In Roll"));
    // The countdown begun at now + 4000 would end at now + 6000. Being hidden a second earlier is
    // therefore the work of `none`, not of the timer.
    screen.send(State::none, now + 5000);
    EXPECT_FALSE(screen.shown());
}

TEST(RollPopup, CloseHidesAtOnce)
{
    PopupScreen screen(Location::preview, std::nullopt);
    screen.send(State::inProgress, 100);
    ASSERT_TRUE(screen.shown());
    EXPECT_TRUE(screen.controller->view()->findChild<QLabel*>(QStringLiteral("popupTitle"))->isHidden())
        << "an absent title leaves the text alone";
    // The state was sent at 100 ms, so the timer would not hide the popup before 2100. Hiding
    // here, with the clock still at 100, comes from close().
    screen.model->close().onNext({});
    screen.scheduler->advanceBy(0ms);
    EXPECT_FALSE(screen.shown());
    // Well past the time the countdown would have ended, to show that nothing left over from it
    // brings the popup back.
    screen.at(5000);
    EXPECT_FALSE(screen.shown());
}

TEST(RollPopup, ClicksBesideTheToastReachTheScreen)
{
    for (const Location location : {Location::collection, Location::preview}) {
        SCOPED_TRACE(static_cast<int>(location));
        PopupScreen screen(location);
        screen.click(QPoint(400, 300));
        EXPECT_EQ(screen.screenClicks, 1) << "a hidden popup takes no click";

        screen.send(State::addedToRoll, 100);
        ASSERT_TRUE(screen.shown());
        const QRect toast = screen.toast()->geometry();
        // Half of the 800 wide window is 400; the tolerance of one allows for rounding when the
        // toast's width is odd.
        EXPECT_NEAR(toast.x() + toast.width() / 2.0, 400, 1);
        if (location == Location::collection)
            EXPECT_LT(toast.bottom(), 300) << "under the header";
        else
            EXPECT_GT(toast.top(), 300) << "at the bottom";
        // The popup's view covers the whole window, so clicks that reach the button do so through
        // the view and not because it is small.
        EXPECT_EQ(screen.controller->view()->geometry(), QRect(0, 0, 800, 600));

        // The toast keeps this click, so the count stays at 1. The two clicks near opposite
        // corners then bring it to 3.
        screen.click(toast.center());
        EXPECT_EQ(screen.screenClicks, 1);
        screen.click(QPoint(20, 20));
        screen.click(QPoint(780, 580));
        EXPECT_EQ(screen.screenClicks, 3);
    }
}
