/*
 * Drives the kit's keyboard and screen reader support through real widgets: Tab order, pressing
 * the focused control, the focus ring, scrolling a focused control into sight, covers that take
 * hidden controls out of reach, and a panel that keeps the arrows inside. A shared fixture shows
 * one screen with several kinds of control; its object names serve both to find the controls and
 * to compare the Tab walks, so renaming one breaks the tests that list it. Tests that depend on
 * exact geometry, colours or stacking build their own widgets. Moving the focus needs an active
 * window, so those tests activate theirs or wait for it first.
 */
#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/ClipView.h"
#include "kit/Color.h"
#include "kit/Covering.h"
#include "kit/FocusRing.h"
#include "kit/PanelFocus.h"
#include "kit/ScrollView.h"
#include "kit/SearchField.h"
#include "kit/Slider.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"
#include "rx/operators/Subscribe.h"
#include "support/TabWalk.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// A screen as the program's are made: a controller whose root takes the focus and answers
// every key (as a screen with a refresh key does), a search field, buttons with a title, with
// only an image and as a toggle, a view acting as a button through a click, and a scroll view
// with a button in its document.
class Screen : public ViewController {
public:
    int hearts = 0;
    // Claiming every key makes this the hard case: Tab, Space, Return and F10 have to work
    // although the controller would take them all.
    bool keyDown(const KeyEvent&) override { return true; }

    void loadView() override
    {
        auto* root = new QWidget;
        root->setObjectName(QStringLiteral("root"));
        // Makes the root a Tab stop of its own, which is why the walks list it among the controls.
        root->setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(root);
        auto* search = new SearchField(root);
        search->setObjectName(QStringLiteral("search"));
        layout->addWidget(search);
        auto* ok = new Button(Button::Type::Momentary, QStringLiteral("OK"), root);
        ok->setObjectName(QStringLiteral("ok"));
        layout->addWidget(ok);
        auto* share = new Button(Button::Type::Momentary, {}, root);
        share->setObjectName(QStringLiteral("share"));
        share->setImage(QIcon(QPixmap(16, 16)));
        share->setToolTip(QStringLiteral("Share"));
        layout->addWidget(share);
        auto* roll = new Button(Button::Type::Toggle, QStringLiteral("In the Roll"), root);
        roll->setObjectName(QStringLiteral("roll"));
        layout->addWidget(roll);
        auto* heart = new QWidget(root);
        heart->setObjectName(QStringLiteral("heart"));
        heart->setFixedSize(24, 24);
        setAccessibilityLabel(*heart, QStringLiteral("Favorite"));
        // Neither a focus policy nor a role is set on the heart. Attaching the recognizer is
        // enough for the tests to reach it by Tab, press it by key and find it announced as a
        // button.
        auto* click = new ClickGestureRecognizer;
        click->attach(*heart);
        // The bag is a member of the screen, so the subscription ends with it and the lambda does
        // not outlive the object it captures.
        click->clicks().subscribe([this](rx::Unit) { ++hearts; }).disposed(bag_);
        layout->addWidget(heart);
        auto* scroll = new ScrollView(root);
        scroll->setObjectName(QStringLiteral("scroll"));
        auto* document = new QWidget;
        document->resize(200, 400);
        auto* inside = new Button(Button::Type::Momentary, QStringLiteral("More"), document);
        inside->setObjectName(QStringLiteral("more"));
        // Near the bottom of a 400 px document, the button starts out of sight; the scrolling test
        // depends on that.
        inside->move(0, 360);
        scroll->setDocumentView(document);
        layout->addWidget(scroll);
        setView(root);
    }

private:
    rx::DisposeBag bag_;
};

struct KeyboardWindow : ::testing::Test {
    Window window{QRect(0, 0, 300, 500)};
    std::shared_ptr<Screen> screen = std::make_shared<Screen>();

    KeyboardWindow()
    {
        window.setContentViewController(screen);
        window.show();
        window.activateWindow();
        // Tells Qt directly that this window is active instead of waiting for the window system.
        // In an inactive window, setFocus takes effect only once the window becomes active.
        QApplication::setActiveWindow(&window);
    }
    template<class T = QWidget>
    T* find(const char* name) const
    {
        // Gives null if no child has both the name and the type asked for; with the default type
        // the name alone decides among the widgets.
        return window.findChild<T*>(QLatin1String(name));
    }
};

TEST_F(KeyboardWindow, TabReachesEveryControlInTheOrderSeenNamedAndComesBack)
{
    find("search")->setFocus();
    const test::TabWalk forward = test::walkTab(window);
    ASSERT_TRUE(forward.closed) << forward.trap.toStdString();
    // The root answers every key, yet Tab leaves it: the keyboard is never held.
    EXPECT_EQ(forward.names(), (QStringList{"search", "ok", "share", "roll", "heart", "more", "root"}));
    struct Expected {
        const char* name;
        QAccessible::Role role;
        const char* said;
    };
    const Expected expected[] = {
        {"search", QAccessible::EditableText, "Search"},
        {"ok", QAccessible::Button, "OK"},
        {"share", QAccessible::Button, "Share"},  // only an image: its tooltip names it
        {"roll", QAccessible::Button, "In the Roll"},
        {"heart", QAccessible::Button, "Favorite"},
        {"more", QAccessible::Button, "More"},
    };
    for (const Expected& control : expected) {
        QWidget* widget = find(control.name);
        // A control made of several widgets may hand its focus to an inner one. A screen reader is
        // told about the widget that really holds the focus, so the check follows the proxy.
        if (QWidget* proxy = widget->focusProxy())
            widget = proxy;
        const test::FocusStop stop = test::focusStopOf(widget);
        EXPECT_EQ(stop.role, control.role) << control.name;
        EXPECT_EQ(stop.name, QLatin1String(control.said)) << control.name;
    }

    const test::TabWalk backward = test::walkTab(window, false);
    ASSERT_TRUE(backward.closed) << backward.trap.toStdString();
    // Both walks begin at the search field, so that name is dropped and the rest turned round: ok,
    // share, roll, heart, more, root becomes root, more, heart, roll, share, ok.
    QStringList reversed = forward.names().mid(1);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(backward.names().mid(1), reversed);
}

TEST_F(KeyboardWindow, SpaceAndReturnPressTheFocusedControl)
{
    auto* ok = find<Button>("ok");
    int oks = 0;
    QObject::connect(ok, &Button::activated, [&] { ++oks; });
    auto* roll = find<Button>("roll");
    QWidget* heart = find("heart");

    struct Press {
        QWidget* target;
        Qt::Key key;
    };
    for (const Press press : {Press{ok, Qt::Key_Space}, Press{ok, Qt::Key_Return}, Press{ok, Qt::Key_Enter},
                              Press{roll, Qt::Key_Return}, Press{heart, Qt::Key_Space}, Press{heart, Qt::Key_Return}}) {
        press.target->setFocus(Qt::TabFocusReason);
        QTest::keyClick(press.target, press.key);
    }
    // Of the six presses three go to OK. The toggle gets just one, since a second would switch it
    // off again, and the heart gets two.
    EXPECT_EQ(oks, 3);
    EXPECT_EQ(roll->state(), Button::on);
    EXPECT_EQ(screen->hearts, 2);
    // A screen reader's press is the same press.
    QAccessible::queryAccessibleInterface(heart)->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(screen->hearts, 3);
}

TEST_F(KeyboardWindow, ScreenReadersHearTheStateOfToggles)
{
    auto* roll = find<Button>("roll");
    QWidget* heart = find("heart");
    // Asks for the state afresh on each call, so a change made between two calls shows in the
    // second.
    const auto state = [](QWidget* widget) { return QAccessible::queryAccessibleInterface(widget)->state(); };
    EXPECT_TRUE(state(roll).checkable);
    EXPECT_FALSE(state(roll).checked);
    roll->setState(Button::on);
    EXPECT_TRUE(state(roll).checked);

    // The heart counts as checkable only after it has been given a checked value. From then on
    // false means unchecked, which a reader must be able to tell from having no such state at all.
    EXPECT_FALSE(state(heart).checkable);
    setAccessibilityChecked(*heart, true);
    EXPECT_TRUE(state(heart).checkable && state(heart).checked);
    setAccessibilityChecked(*heart, false);
    EXPECT_TRUE(state(heart).checkable && !state(heart).checked);

    // A toggle keeps the button role and tells its state through checkable and checked, while a
    // checkbox is announced with a role of its own.
    auto* box = new Button(Button::Type::Checkbox, QStringLiteral("Start at login"), screen->view());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(box)->role(), QAccessible::CheckBox);
}

TEST_F(KeyboardWindow, TheFocusRingShowsWhereTheKeyboardIsNotWhereTheMouseClicked)
{
    QWidget* heart = find("heart");
    // Looks the ring up anew on each call, because it comes and goes with the focus and a kept
    // pointer could be left pointing at a deleted one.
    const auto ring = [&] { return window.findChild<FocusRing*>(); };
    heart->setFocus(Qt::TabFocusReason);
    ASSERT_NE(ring(), nullptr);
    EXPECT_EQ(ring()->view(), heart);
    EXPECT_TRUE(ring()->geometry().contains(heart->geometry()));
    EXPECT_TRUE(ring()->isVisible());

    find("ok")->setFocus(Qt::MouseFocusReason);
    // A widget given up with deleteLater stays among the children until its deferred delete is
    // delivered. Delivering it here lets the next lookup show whether the ring is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(ring(), nullptr);
}

// The ring is at least 2 px wide and stands out at least 3:1 from what lies around the control and
// from the control itself, whatever their colours: a blue button on a light screen among them.
TEST(FocusRing, StandsOutFromTheControlAndWhatLiesAroundIt)
{
    // Taken from the palette rather than written out, so the cases that need the highlight's own
    // colour fit whatever theme the tests run under.
    const QColor highlight = QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    struct Case {
        const char* name;
        QColor around, control;
    };
    const Case cases[] = {
        {"a button of the highlight's blue on white", Qt::white, highlight},
        {"a white control on white", Qt::white, Qt::white},
        {"a blue button on a dark screen", QColor(0x20, 0x20, 0x20), highlight},
        {"a black picture on mid grey", QColor(0x77, 0x77, 0x77), Qt::black},
        {"a light button on the highlight's blue", highlight, QColor(0xf0, 0xf0, 0xf0)},
    };
    const auto filled = [](QWidget* widget, const QColor& color) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Window, color);
        widget->setPalette(palette);
        // A plain child widget does not paint its background by itself; without this the control
        // would show the colour around it and the contrast check would compare the wrong pixels.
        widget->setAutoFillBackground(true);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget screen;
        screen.resize(200, 120);
        filled(&screen, c.around);
        auto* control = new QWidget(&screen);
        control->setGeometry(60, 40, 80, 30);
        control->setFocusPolicy(Qt::StrongFocus);
        filled(control, c.control);
        // The control is a bare widget, so the test asks for its ring itself, before the focus
        // arrives.
        showFocusRing(*control);
        screen.show();
        screen.activateWindow();
        QApplication::setActiveWindow(&screen);
        control->setFocus(Qt::TabFocusReason);
        ASSERT_NE(screen.findChild<FocusRing*>(), nullptr);
        const QImage shot = screen.grab().toImage();
        // Down the middle of the top edge, from outside the ring to inside the control.
        const int x = control->geometry().center().x();
        const int top = control->geometry().top();
        // The control starts at y 40, so y 39 is the first pixel outside it and belongs to the
        // ring. The loop climbs from there: with a ring 2 px wide it matches y 39 and 38, and y 37
        // is then read as the surroundings.
        const QColor ring = shot.pixelColor(x, top - 1);
        int width = 0;
        // The limit ends the climb even where the ring has the same colour as its surroundings.
        // The contrast check then fails, because a colour against itself gives a ratio of 1.
        while (width < 10 && shot.pixelColor(x, top - 1 - width) == ring)
            ++width;
        EXPECT_GE(width, 2);
        EXPECT_GE(contrastRatio(ring, shot.pixelColor(x, top - 1 - width)), 3.0) << "against what lies around";
        // Two rows below the control's top edge, at y 42, to read the control's own colour and not
        // the ring's.
        EXPECT_GE(contrastRatio(ring, shot.pixelColor(x, top + 2)), 3.0) << "against the control";
    }
}

// A control that fills the row holding it (a tab bar's tab, a header's button) is ringed on all
// four sides: the ring is drawn where it has room, not clipped to the row.
TEST(FocusRing, IsWholeRoundAControlItsRowHoldsTightly)
{
    QWidget screen;
    screen.resize(240, 120);
    auto* bar = new QWidget(&screen);
    bar->setGeometry(40, 40, 160, 30);
    auto* first = new QWidget(bar);
    // The control touches the row's top, left and bottom edges, so a ring drawn as a child of the
    // row would be cut off on those three sides.
    first->setGeometry(0, 0, 80, 30);
    first->setFocusPolicy(Qt::StrongFocus);
    showFocusRing(*first);
    screen.show();
    screen.activateWindow();
    QApplication::setActiveWindow(&screen);
    first->setFocus(Qt::TabFocusReason);
    auto* ring = screen.findChild<FocusRing*>();
    ASSERT_NE(ring, nullptr);
    const QImage shot = screen.grab().toImage();
    const QRect control(first->mapTo(&screen, QPoint()), first->size());
    // In the screen's coordinates the control covers x 40 to 119 and y 40 to 69, as QRect's right
    // and bottom are the last pixels inside. The points at y 38 and 71 and at x 38 and 121 are
    // thus the second pixel out on each side, which a ring 2 px wide just reaches.
    const QPoint outside[] = {{control.center().x(), control.top() - 2}, {control.center().x(), control.bottom() + 2},
                              {control.left() - 2, control.center().y()}, {control.right() + 2, control.center().y()}};
    const char* sides[] = {"top", "bottom", "left", "right"};
    for (int side = 0; side < 4; ++side)
        EXPECT_EQ(shot.pixelColor(outside[side]), ring->color()) << sides[side];

    // It stays round the control as the row moves.
    bar->move(20, 60);
    // Only the row has moved; the control's position inside it is unchanged, so watching the
    // control alone would leave the ring behind. With the row at (20, 60), the point tested is
    // (18, 75), again the second pixel out.
    const QImage moved = screen.grab().toImage();
    EXPECT_EQ(moved.pixelColor(first->mapTo(&screen, QPoint(-2, 15))), ring->color());
}

TEST_F(KeyboardWindow, AControlTabReachesInAScrollViewIsScrolledIntoSight)
{
    auto* scroll = find<ScrollView>("scroll");
    QWidget* more = find("more");
    const auto seen = [&] {
        // Compares in the content view's coordinates, so the scroll offset is already taken into
        // account, and asks for the whole button to be inside, not just a part.
        return QRect(QPoint(), scroll->contentView()->size()).contains(QRect(more->mapTo(scroll->contentView(), QPoint()), more->size()));
    };
    ASSERT_FALSE(seen());
    // The heart comes right before the button in Tab order, so a single real Tab press moves the
    // focus into the scroll view.
    find("heart")->setFocus(Qt::TabFocusReason);
    QTest::keyClick(find("heart"), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), more);
    EXPECT_TRUE(seen()) << "scrolled to " << scroll->contentOffset().y();
}

TEST_F(KeyboardWindow, FTenOpensTheMenuBarEvenFromAControlThatTakesEveryKey)
{
    auto* bar = new QMenuBar(&window);
    auto* menu = bar->addMenu(QStringLiteral("&View"));
    menu->addAction(QStringLiteral("Explore"));
    find("root")->setFocus();
    QTest::keyClick(find("root"), Qt::Key_F10);
    EXPECT_EQ(QApplication::activePopupWidget(), menu);
    // An open popup takes the keyboard and mouse input, so it is closed before the next test runs.
    // The check covers a failed expectation above, when there is no popup to close.
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
}

} // namespace

// A cover laid over a list (an introduction, a page) keeps Tab off the list's buttons, which
// nobody sees, until it goes.
TEST(KeyboardCover, TabSkipsWhatACoverHidesUntilTheCoverGoes)
{
    Window window(QRect(40, 40, 320, 240));
    auto* content = new QWidget;
    auto* search = new QLineEdit(content);
    search->setObjectName(QStringLiteral("search"));
    auto* list = new QWidget(content);
    list->setGeometry(0, 40, 320, 200);
    (new Button(Button::Type::Momentary, QStringLiteral("Play"), list))->setObjectName(QStringLiteral("play"));
    auto* cover = new QWidget(content);
    // The cover has the list's rectangle and was created after it, so it lies on top and hides it
    // completely; the search field above y 40 stays clear.
    cover->setGeometry(list->geometry());
    (new Button(Button::Type::Momentary, QStringLiteral("Sign In"), cover))->setObjectName(QStringLiteral("signIn"));
    makeCovering(*cover);
    window.setContentView(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    search->setFocus(Qt::TabFocusReason);
    const test::TabWalk covered = test::walkTab(window);
    EXPECT_TRUE(covered.closed) << covered.trap.toStdString();
    EXPECT_EQ(covered.names(), (QStringList{"search", "signIn"}));

    cover->hide();
    // Set again before the walk, so that the names are listed from the same control as in the
    // first one.
    search->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(test::walkTab(window).names(), (QStringList{"search", "play"})) << "the list came back with the cover gone";
    // Showing the same cover a second time must take the list away again: the effect goes with the
    // cover's visibility, not with the first time it appears.
    cover->show();
    search->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(test::walkTab(window).names(), (QStringList{"search", "signIn"}));
}

// A cover changes only what it covers and hands back only what it changed: the screen's own
// choices beneath it hold, and a view under two covers comes back with the last to go.
TEST(KeyboardCover, ACoverHandsBackOnlyWhatItTookAndOnlyWhenTheLastCoverGoes)
{
    enum Step { screenOff, screenOn, showFirst, hideFirst, showSecond, hideSecond, moveFirstAway, showPage, hidePage };
    struct Case {
        const char* name;
        std::vector<std::pair<Step, bool>> steps;  // each step and whether Play is in reach after it
    };
    // In the third case the screen turns the list off, a cover appears and the screen turns the
    // list on beneath it. Play stays out of reach while the cover is there and comes back when it
    // goes, because the screen's latest choice counts, not the state the cover found.
    const Case cases[] = {
        {"disabled by the screen before", {{screenOff, false}, {showFirst, false}, {hideFirst, false}}},
        {"disabled by the screen beneath", {{showFirst, false}, {screenOff, false}, {hideFirst, false}}},
        {"enabled by the screen beneath", {{screenOff, false}, {showFirst, false}, {screenOn, false}, {hideFirst, true}}},
        {"two covers, the first goes first", {{showFirst, false}, {showSecond, false}, {hideFirst, false}, {hideSecond, true}}},
        {"two covers, the last goes first", {{showFirst, false}, {showSecond, false}, {hideSecond, false}, {hideFirst, true}}},
        {"two covers, the screen's choice kept",
         {{showFirst, false}, {showSecond, false}, {screenOff, false}, {hideFirst, false}, {hideSecond, false}, {screenOn, true}}},
        {"a cover moved off the view", {{showFirst, false}, {moveFirstAway, true}, {hideFirst, true}}},
        {"a cover shown under a page over the whole screen", {{showPage, false}, {showFirst, false}, {hidePage, false}, {hideFirst, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A page may lie over the whole screen, as the account's pages lie over the tabs.
        QWidget window;
        window.resize(320, 240);
        auto* page = new QWidget(&window);
        page->setGeometry(0, 0, 320, 240);
        page->hide();
        makeCovering(*page);
        auto* screen = new QWidget(&window);
        screen->setGeometry(0, 0, 320, 240);
        // The page was created before the screen, and later siblings lie on top, so without this
        // it would sit underneath and cover nothing.
        page->raise();
        auto* list = new QWidget(screen);
        list->setGeometry(0, 40, 320, 200);
        auto* play = new Button(Button::Type::Momentary, QStringLiteral("Play"), list);
        QWidget* covers[2];
        for (QWidget*& cover : covers) {
            cover = new QWidget(screen);
            cover->setGeometry(list->geometry());
            // Hidden explicitly, because otherwise the cover would appear together with the window
            // before any step asks for it.
            cover->hide();
            makeCovering(*cover);
        }
        window.show();
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const auto [step, reachable] = c.steps[i];
            switch (step) {
            case screenOff: list->setEnabled(false); break;
            case screenOn: list->setEnabled(true); break;
            case showFirst: covers[0]->show(); break;
            case hideFirst: covers[0]->hide(); break;
            case showSecond: covers[1]->show(); break;
            case hideSecond: covers[1]->hide(); break;
            // The cover stays visible but now ends just above y 40, where the list begins, so the
            // two no longer overlap and the list must come back without any hide.
            case moveFirstAway: covers[0]->setGeometry(0, 0, 320, 40); break;
            case showPage: page->show(); break;
            case hidePage: page->hide(); break;
            }
            // The steps switch the list, not the button, but Qt reports a widget as disabled while
            // an ancestor is. The check follows each step without running the event loop, so a
            // cover has to act at once when it is shown, hidden or moved.
            EXPECT_EQ(play->isEnabled(), reachable) << "after step " << i;
        }
    }
}

namespace {

// A list that scrolls by the arrows it is given.
class ArrowList : public QWidget {
public:
    using QWidget::QWidget;
    int scrolls = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // Other keys go to the base class, which ignores them so that they pass on to the parent.
        // An arrow that gets here stays accepted, is counted and goes no further.
        if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right && event->key() != Qt::Key_Up
            && event->key() != Qt::Key_Down)
            return QWidget::keyPressEvent(event);
        ++scrolls;
    }
};

} // namespace

// An open panel over a list keeps the keyboard against the arrows as against Tab: each arrow
// from each of its controls leaves it inside and moves nothing behind, whether the control passes it on as Tab (the kit's
// buttons) or lets it go at the end of its group (Qt's own radio buttons); the slider still moves,
// and closing gives the keyboard back to the button that opened it.
TEST(PanelFocus, ArrowsFromEveryControlOfAnOpenPanelStayInIt)
{
    Window window(QRect(40, 40, 400, 300));
    auto* content = new QWidget;
    auto* opener = new Button(Button::Type::Momentary, QStringLiteral("Settings"), content);
    opener->setObjectName(QStringLiteral("opener"));
    auto* list = new ArrowList(content);
    list->setGeometry(0, 40, 400, 260);
    auto* listLayout = new QVBoxLayout(list);
    for (const char* name : {"play", "edit", "share"}) {
        auto* button = new Button(Button::Type::Momentary, QString::fromLatin1(name), list);
        button->setObjectName(QString::fromLatin1(name));
        listLayout->addWidget(button);
    }
    // The panel lies over the list, inside it, as a popover does.
    auto* panel = new QWidget(list);
    panel->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(panel);
    auto* slider = new Slider(Qt::Horizontal, panel);
    slider->setObjectName(QStringLiteral("slider"));
    slider->setMaxValue(4);
    // Five marks up to 4 put the stops one apart, so a single right arrow from 2 lands exactly on
    // 3 later in the test.
    slider->setNumberOfTickMarks(5);
    slider->setAllowsTickMarkValuesOnly(true);
    layout->addWidget(slider);
    auto* row = new QWidget(panel);
    auto* rowLayout = new QHBoxLayout(row);
    for (const char* name : {"first", "second", "third"}) {
        auto* radio = new Button(Button::Type::Radio, QString::fromLatin1(name), row);
        radio->setObjectName(QString::fromLatin1(name));
        rowLayout->addWidget(radio);
    }
    layout->addWidget(row);
    // The Qt radio buttons get a parent of their own, since Qt treats radio buttons with the same
    // parent as one group and moves the arrows among them.
    auto* group = new QWidget(panel);
    auto* groupLayout = new QHBoxLayout(group);
    for (const char* name : {"light", "dark"}) {
        auto* radio = new QRadioButton(QString::fromLatin1(name), group);
        radio->setObjectName(QString::fromLatin1(name));
        groupLayout->addWidget(radio);
    }
    layout->addWidget(group);
    auto* box = new Button(Button::Type::Checkbox, QStringLiteral("Everywhere"), panel);
    box->setObjectName(QStringLiteral("box"));
    layout->addWidget(box);
    // The panel is a child of the list but not part of its layout, so its place is set by hand,
    // and raising it keeps it above the buttons.
    panel->setGeometry(20, 10, 360, 200);
    panel->raise();
    auto* focus = new PanelFocus(*panel);
    window.setContentView(content);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    focus->open(opener);
    ASSERT_EQ(QApplication::focusWidget(), slider) << "the first control takes the keyboard";
    const QList<QWidget*> controls{slider, row->findChild<QWidget*>(QStringLiteral("first")),
                                   row->findChild<QWidget*>(QStringLiteral("second")),
                                   row->findChild<QWidget*>(QStringLiteral("third")),
                                   group->findChild<QWidget*>(QStringLiteral("light")),
                                   group->findChild<QWidget*>(QStringLiteral("dark")), box};
    for (QWidget* control : controls)
        for (const auto& [key, keyName] : {std::pair{Qt::Key_Left, "Left"}, std::pair{Qt::Key_Right, "Right"},
                                           std::pair{Qt::Key_Up, "Up"}, std::pair{Qt::Key_Down, "Down"}}) {
            SCOPED_TRACE(control->objectName().toStdString() + " " + keyName);
            // Each of the seven controls gets all four arrows, 28 presses in all. The focus is set
            // anew every time, because the arrow before may have moved it to a neighbour.
            control->setFocus(Qt::TabFocusReason);
            QTest::keyClick(control, key);
            QWidget* now = QApplication::focusWidget();
            // isAncestorOf is false for the panel itself, so the focus must be on something inside
            // it; losing the focus altogether, which leaves a null pointer, fails too.
            EXPECT_TRUE(now && panel->isAncestorOf(now))
                << "the keyboard went to " << (now ? now->objectName().toStdString() : "nothing");
        }
    // The list is the panel's parent, so an arrow that nobody inside accepted would climb up to it
    // and be counted here.
    EXPECT_EQ(list->scrolls, 0) << "the list behind took the arrows";

    slider->setFocus(Qt::TabFocusReason);
    // The loop above has sent arrows to the slider, so its value is put back to a known one with
    // room on both sides.
    slider->setDoubleValue(2);
    QTest::keyClick(slider, Qt::Key_Right);
    EXPECT_DOUBLE_EQ(slider->doubleValue(), 3) << "the slider still answers the arrows";
    EXPECT_EQ(QApplication::focusWidget(), slider);
    // Between the radio buttons the arrows go on as before.
    controls[1]->setFocus(Qt::TabFocusReason);
    // Both buttons are the kit's own and sit side by side in the row, first and second, so the
    // right arrow has to go to the next one.
    QTest::keyClick(controls[1], Qt::Key_Right);
    EXPECT_EQ(QApplication::focusWidget(), controls[2]);

    focus->close();
    EXPECT_EQ(QApplication::focusWidget(), opener) << "closed, the panel gives the keyboard back to its button";
}
