/*
 * Runs the Roll's view controller in a real window over the fixture's doubles and checks what a
 * user would see and what reaches the player. A test pushes Roll changes, a player status,
 * reachability or a route into the fixture, or clicks a widget, then advances the scheduler and
 * reads the widgets or the recorded requests. Time is virtual, so throttles, animations and the
 * countdown move with the scheduler and not with the clock on the wall. In the list, section 1
 * holds the pictures on the desktops and section 2 those waiting.
 */
#include "RollFixture.h"

#include "Compendo/RollGridComponent.h"
#include "Compendo/StartCompendo.h"
#include "Rivulo/StartRivulo.h"
#include "UI/EmptyViewPlaceholder.h"
#include "UI/FlatButton.h"
#include "UI/ReactiveCollectionView.h"
#include "kit/CollectionView.h"
#include "kit/LayoutAttributes.h"
#include "kit/Notifications.h"
#include "kit/TextField.h"
#include "screens/roll/RollViewModelHeader.h"
#include "kit/Window.h"
#include "screens/roll/RollCollectionViewHeader.h"
#include "screens/roll/RollIntroView.h"
#include "screens/roll/RollSectionHeader.h"
#include "screens/roll/RollSectionIntro.h"
#include "screens/roll/RollSectionMainContent.h"
#include "screens/roll/RollSectionTopContent.h"
#include "screens/roll/RollSettingsContainer.h"
#include "screens/roll/RollViewController.h"
#include "screens/roll/RollViewControllerSettings.h"
#include "screens/roll/RollViewModelImpl.h"
#include "support/SeenWidgets.h"

#include <QAccessible>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

using namespace std::chrono_literals;
using test::changesOf;

namespace {

// Counts the Escape presses that travel up to the window, as the main window's go back.
class EscapeWindow final : public kit::Window {
public:
    using kit::Window::Window;
    int cancels = 0;

protected:
    bool cancelOperation() override
    {
        ++cancels;
        return true;
    }
};

struct Screen {
    // The initialiser of the local static runs the start functions once per process, however many
    // Screens the tests build. The last millisecond lets work scheduled by showing the window run
    // before a test looks.
    Screen()
    {
        static const bool started = (startRivulo(), startCompendo(), true);
        (void)started;
        window.setContentViewController(controller);
        window.show();
        f.scheduler->advanceBy(1ms);
    }
    // The changes go in at once; settle is the virtual time the screen then gets to take them up.
    // A test that wants an early state passes less.
    void publish(const RollChanges& changes, rx::Duration settle = 10ms)
    {
        f.player->changesSubject.onNext(changes);
        f.scheduler->advanceBy(settle);
    }
    kit::CollectionView& list() const { return *controller->collectionView(); }
    // Asked of the list on each call, so that a test does not hold on to a header a reload has
    // replaced. Null when section 0 shows no header of this type.
    RollCollectionViewHeader* header() const
    {
        return dynamic_cast<RollCollectionViewHeader*>(list().supplementaryView(kit::elementKindSectionHeader, {0, 0}));
    }
    void click(FlatButton* button, rx::Duration settle = 1ms)
    {
        QTest::mouseClick(button, Qt::LeftButton);
        f.scheduler->advanceBy(settle);
    }
    QRect panel() const { return controller->settingsContainer()->geometry(); }
    // mapTo needs the list to be an ancestor of the button. underTheButton adds 16 to this
    // rectangle's bottomLeft because a QRect's bottom is its last row: a button at y 10 and 20
    // high has its bottom at 29, and 29 + 16 = 45 lies 15 below its edge at 30.
    QRect settingsButton() const
    {
        QWidget* button = header()->settingsButtonContainer();
        return QRect(button->mapTo(&list(), QPoint(0, 0)), button->size());
    }
    // Where the panel's top-left corner goes: 15 below its button.
    QPoint underTheButton() const { return settingsButton().bottomLeft() + QPoint(0, 16); }

    // The order of these members matters: the model takes its services from the fixture and the
    // controller takes the model. Destruction runs the other way, the window first and the fixture
    // last.
    test::RollFixture f;
    std::shared_ptr<RollViewModelImpl> model = std::make_shared<RollViewModelImpl>(f.services());
    std::shared_ptr<RollViewController> controller = std::make_shared<RollViewController>(model);
    EscapeWindow window{QRect(0, 0, 1200, 800)};
};

// Reads the numbers on the first cells of section 1. A dash stands alike for a missing cell, a
// missing label and a hidden one. isHidden looks at the label's own state, so it does not matter
// whether the window itself is on screen.
QStringList positions(const kit::CollectionView& list, int count)
{
    QStringList shown;
    for (int i = 0; i < count; ++i) {
        auto cell = list.item({1, i});
        auto* label = cell ? cell->view()->findChild<QLabel*>(QStringLiteral("position")) : nullptr;
        shown << (label && !label->isHidden() ? label->text() : QStringLiteral("-"));
    }
    return shown;
}

} // namespace

// The second publish fills both lists at once, so the section count and the intro view change
// together here. Other tests take them apart: one waiting picture alone brings the count to three,
// and one playing picture alone puts the list in the intro's place.
TEST(RollScreen, SectionsFollowTheRollAndTheIntroShowsWhileNothingPlays)
{
    Screen s;
    s.publish(changesOf({}, {}));
    EXPECT_EQ(s.controller->sections().size(), 4u) << "nothing waits: the intro section follows";
    EXPECT_NE(dynamic_cast<RollSectionIntro*>(s.controller->sections().back().get()), nullptr);
    EXPECT_FALSE(s.controller->introView()->isHidden());
    EXPECT_EQ(s.controller->sections()[2]->insets().bottom, 0);

    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    EXPECT_EQ(s.controller->sections().size(), 3u);
    EXPECT_TRUE(s.controller->introView()->isHidden());
    EXPECT_EQ(s.controller->sections()[2]->insets().bottom, 80);
    EXPECT_EQ(s.list().numberOfItems(1), 1);
    EXPECT_EQ(s.list().numberOfItems(2), 1);
}

TEST(RollScreen, CellsOnTheDesktopsAreNumberedUnlessThereIsOne)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, {}));
    EXPECT_EQ(positions(s.list(), 3), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The same screen goes from three pictures to one, so a number already shown has to disappear.
    s.publish(changesOf({QStringLiteral("a")}, {}));
    EXPECT_EQ(positions(s.list(), 1), QStringList{QStringLiteral("-")});
}

TEST(RollScreen, NextClicksWithinAThrottleWindowCountOnce)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {}));
    s.f.scheduler->advanceBy(1s);
    // The clicks fall at 0, 100 and 400 ms. The second is dropped and not merely delayed, as the
    // count is still 1 when 400 ms have passed. The third is taken, so the throttle window ends
    // somewhere between 100 and 400 ms after the first click.
    s.click(s.header()->nextButton(), 100ms);
    s.click(s.header()->nextButton(), 300ms);
    EXPECT_EQ(s.f.player->nexts->size(), 1u) << "0.1 s apart: one";
    s.click(s.header()->nextButton(), 1ms);
    EXPECT_EQ(s.f.player->nexts->size(), 2u) << "0.4 s after the first: another";
}

TEST(RollScreen, AHeaderBoundAgainAfterReloadsSendsOneRequestPerClick)
{
    Screen s;
    // Each round publishes another waiting picture, so the list really changes five times. A
    // binding left over from an earlier round would add its own request to the single click below.
    for (int i = 0; i < 5; ++i)
        s.publish(changesOf({QStringLiteral("a")}, {QString::number(i)}), 200ms);
    s.click(s.header()->nextButton(), 1ms);
    s.click(s.header()->actionButton(), 1ms);
    EXPECT_EQ(s.f.player->nexts->size(), 1u);
    EXPECT_EQ(s.f.player->toggles->size(), 1u);
}

TEST(RollScreen, TheSettingsPanelOpensUnderItsButtonAndAnimates)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    EXPECT_EQ(s.panel().size(), QSize(0, 0)) << "closed at first";
    // Folded away, its controls are seen by nobody, a screen reader included.
    const auto shown = [&] { return s.controller->settingsContainer()->isVisible(); };
    EXPECT_FALSE(shown()) << "closed at first";

    s.click(s.header()->settingsButton(), 0ms);
    EXPECT_EQ(s.panel().size(), QSize(0, 0)) << "at 0 s the panel has not grown yet";
    // 800 ms covers the whole animation. The closing click further down is looked at after 400 ms,
    // halfway, where the panel must still be visible, and again at 800 ms, where it must be hidden
    // as well as empty.
    s.f.scheduler->advanceBy(800ms);
    // The expected open size is the settings view's own size hint, so the test goes on holding
    // when the contents of the panel change.
    const QSize natural = s.controller->settingsViewController()->view()->sizeHint();
    EXPECT_EQ(s.panel(), QRect(s.underTheButton(), natural));
    EXPECT_FALSE(s.panel().intersects(s.settingsButton())) << "the open panel leaves its button uncovered";
    EXPECT_FALSE(s.header()->settingsButton()->backgroundColor() == QColor(Qt::transparent)) << "filled while open";
    EXPECT_TRUE(shown());

    s.click(s.header()->settingsButton(), 400ms);
    EXPECT_TRUE(shown()) << "seen while it folds";
    s.f.scheduler->advanceBy(400ms);
    EXPECT_EQ(s.panel().size(), QSize(0, 0)) << "the button toggles";
    EXPECT_FALSE(shown()) << "folded";
}

TEST(RollScreen, NextPlayAListClickAndLeavingTheTabCloseThePanel)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    // The last closer publishes another playing picture: a change of the Roll itself closes the
    // panel too.
    const std::function<void()> closers[] = {
        [&] { s.click(s.header()->nextButton()); },
        [&] { s.click(s.header()->actionButton()); },
        [&] { QTest::mouseClick(&s.list(), Qt::LeftButton, {}, QPoint(5, 700)); },
        [&] { s.f.router->publish(Route::collection(QStringLiteral("c1"))); },
        [&] { s.publish(changesOf({QStringLiteral("b")}, {})); },
    };
    int index = 0;
    for (const auto& close : closers) {
        s.f.scheduler->advanceBy(1s);
        // The button toggles, so this click opens the panel only if the closer before it left the
        // panel shut. The assertion stops the test when the panel is not open, since the next
        // closer would then pass without having done anything.
        s.click(s.header()->settingsButton(), 800ms);
        ASSERT_NE(s.panel().size(), QSize(0, 0)) << index;
        close();
        s.f.scheduler->advanceBy(800ms);
        EXPECT_EQ(s.panel().size(), QSize(0, 0)) << "closer " << index;
        ++index;
    }
}

TEST(RollScreen, EscapeClosesAnOpenPanelAndOtherwiseTravelsOn)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    s.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.window));
    QTest::keyClick(&s.window, Qt::Key_Escape);
    EXPECT_EQ(s.window.cancels, 1) << "a closed panel leaves Escape to the window";

    s.click(s.header()->settingsButton(), 800ms);
    ASSERT_NE(s.panel().size(), QSize(0, 0));
    QTest::keyClick(&s.window, Qt::Key_Escape);
    s.f.scheduler->advanceBy(800ms);
    EXPECT_EQ(s.panel().size(), QSize(0, 0));
    EXPECT_EQ(s.window.cancels, 1) << "the Escape that closes the panel goes no further";

    // Once the panel is shut the key must reach the window again, so the screen may claim Escape
    // only while the panel is open.
    QTest::keyClick(&s.window, Qt::Key_Escape);
    EXPECT_EQ(s.window.cancels, 2);
}

TEST(RollScreen, TheTimeLeftTicksOnlyWhileTheScreenShows)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    // The texts fit a virtual clock that starts near 0 and minutes rounded down: 630 s left reads
    // 10m, and about 200 s later 430 s left reads 7m. The second text must appear within 10 ms of
    // the window coming back, without waiting for a later tick.
    s.f.player->statusSubject.onNext(PlayerStatus::playing(Date::fromSeconds(630)));
    s.f.scheduler->advanceBy(10ms);
    QLabel* label = s.header()->remainingTimeLabel();
    EXPECT_EQ(label->text(), QStringLiteral("10m"));

    s.window.hide();
    s.f.scheduler->advanceBy(10ms);
    // Read after the hiding has settled, whatever it says by then; what counts is that 200 s leave
    // it unchanged.
    const QString hidden = label->text();
    s.f.scheduler->advanceBy(200s);
    EXPECT_EQ(label->text(), hidden) << "ticked while hidden";

    s.window.show();
    s.f.scheduler->advanceBy(10ms);
    EXPECT_EQ(label->text(), QStringLiteral("7m"));
}

TEST(RollScreen, ThePanelFollowsItsButtonWhenAWindowResizes)
{
    Screen s;
    s.publish(changesOf({QStringLiteral("a")}, {QStringLiteral("w")}));
    s.click(s.header()->settingsButton(), 800ms);
    s.window.resize(1000, 800);
    QCoreApplication::processEvents();
    // The layout runs before the notification is posted, so the button already stands in its new
    // place when the panel is told to follow it. Posted the other way round, the panel could be
    // placed by the button's old position.
    s.list().layoutSubtreeIfNeeded();
    s.f.scheduler->advanceBy(10ms);
    kit::postNotification(kit::notification::windowDidResize, &s.window);
    s.f.scheduler->advanceBy(10ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.panel().topLeft(), s.underTheButton());
}

TEST(RollScreen, AShownListReadsAtOnceAndAShrinkingListReadsNoStaleSection)
{
    Screen s;
    s.publish(changesOf({}, {}), 1ms);
    EXPECT_EQ(s.list().numberOfSections(), 4) << "the shown list read its data at once";

    s.f.player->changesSubject.onNext(changesOf({}, {QStringLiteral("w")}));
    s.f.scheduler->advanceBy(1ms);
    // The controller has gone from four sections to three, so index 3, valid a moment ago, is now
    // one past the end. The two questions below must then get an offset of 0 and no inset.
    ASSERT_EQ(s.controller->sections().size(), 3u);
    kit::CollectionViewLayout& layout = *s.list().collectionViewLayout();
    EXPECT_EQ(s.controller->headerOffsetForSectionAt(s.list(), layout, 3), 0);
    EXPECT_FALSE(s.controller->insetForSectionAt(s.list(), layout, 3).has_value());
}

// What a person sees of the list, the explanation and the offline placeholder: one of them, the
// placeholder laid over the explanation.
TEST(RollScreen, OneOfTheListTheIntroAndTheOfflinePlaceholderIsSeen)
{
    // The expected name is compared with the names of all the seen widgets joined by spaces, so
    // two seen at once fail just as the wrong one does.
    struct Case {
        bool reachable;
        QStringList playing;
        std::string seen;
    };
    const QStringList names{QStringLiteral("collectionView"), QStringLiteral("introView"), QStringLiteral("placeholderView")};
    // Reachability makes a difference only while nothing plays: with a picture on a desktop the
    // list is seen offline as well.
    const Case cases[] = {
        {false, {}, "placeholderView"},
        {true, {}, "introView"},
        {false, {QStringLiteral("a")}, "collectionView"},
        {true, {QStringLiteral("a")}, "collectionView"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "reachable " << c.reachable << ", playing " << c.playing.size());
        // A new screen for each case, so that nothing carries over. Reachability is set before the
        // changes are published, which then meet it already in force.
        Screen s;
        s.f.reachability->setReachable(c.reachable);
        s.publish(changesOf(c.playing, {}));
        EXPECT_EQ(test::seenWidgets(*s.controller->view(), names).join(QLatin1Char(' ')).toStdString(), c.seen);
    }
}

TEST(RollScreen, ThePlaceholderIsTheRollsAndLeavesWhenTheNetworkComesBack)
{
    Screen s;
    s.f.reachability->setReachable(false);
    s.publish(changesOf({}, {}));
    auto* placeholder = s.controller->view()->findChild<EmptyViewPlaceholder*>(QStringLiteral("placeholderView"));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->mode(), EmptyViewPlaceholder::Mode::roll);
    // No new Roll is published here: the change of reachability alone has to take the placeholder
    // away.
    s.f.reachability->setReachable(true);
    s.f.scheduler->advanceBy(1ms);
    EXPECT_EQ(test::seenWidgets(*s.controller->view(), {QStringLiteral("introView"), QStringLiteral("placeholderView")})
                  .join(QLatin1Char(' '))
                  .toStdString(),
              "introView")
        << "the explanation is back";
}

TEST(RollScreen, OnlyAPictureWithASharingSourceOffersItsShareButton)
{
    Screen s;
    // changesOf makes item 0 without a slug; item 1 is added by hand with one, so both kinds stand
    // side by side in section 1.
    RollChanges changes = changesOf({QStringLiteral("a")}, {});
    changes.playing.push_back(Slot(QStringLiteral("1"), test::segment(QStringLiteral("b"), QStringLiteral("c2"), QStringLiteral("slug"))));
    s.publish(changes);
    // The pointer belongs to the item's widgets, so it may be used only as long as the list keeps
    // that item. An item missing from the list would make this dereference null.
    auto share = [&](int item) {
        return std::dynamic_pointer_cast<RollGridComponent>(s.list().item({1, item}))->shareButton();
    };
    EXPECT_TRUE(share(0)->isHidden()) << "no slug, nothing to share by";
    EXPECT_FALSE(share(1)->isHidden());
    // Nothing is checked after this click: on a picture without a slug it only has to go by
    // without a crash.
    QTest::mouseClick(share(0), Qt::LeftButton);
}

// Each picture's buttons say what they do to which picture, on the desktops and waiting alike.
TEST(RollScreen, APicturesButtonsAreNamedForThePictureTheyActOn)
{
    Screen s;
    RollChanges changes;
    changes.playing.push_back(Slot(QStringLiteral("1"), test::segment(QStringLiteral("First-Light"), QStringLiteral("c1"), QStringLiteral("slug"))));
    changes.waiting.push_back(Wallpaper(test::segment(QStringLiteral("Alpine-Dawn"), QStringLiteral("c1"), QStringLiteral("slug"))));
    s.publish(changes);
    // The button comes as a pointer to a member function, which shared_ptr has no operator to
    // apply, hence cell.get(). The role goes before the quoted name, so a control read out as
    // something other than a button fails too.
    const auto said = [&](int section, FlatButton* (RollGridComponent::*button)() const) {
        auto cell = std::dynamic_pointer_cast<RollGridComponent>(s.list().item({section, 0}));
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface((cell.get()->*button)());
        return QStringLiteral("%1 \"%2\"").arg(QLatin1String(read->role() == QAccessible::Button ? "button" : "other"), read->text(QAccessible::Name));
    };
    struct Case {
        int section;
        FlatButton* (RollGridComponent::*button)() const;
        const char* heard;
    };
    for (const Case& c : {Case{1, &RollGridComponent::deleteButton, "button \"Remove First-Light from the Roll\""},
                          Case{1, &RollGridComponent::openButton, "button \"Open the collection of First-Light\""},
                          Case{1, &RollGridComponent::shareButton, "button \"Share First-Light\""},
                          Case{1, &RollGridComponent::favoriteButton, "button \"Add First-Light to Favorites\""},
                          Case{2, &RollGridComponent::deleteButton, "button \"Remove Alpine-Dawn from the Roll\""},
                          Case{2, &RollGridComponent::favoriteButton, "button \"Add Alpine-Dawn to Favorites\""}})
        EXPECT_EQ(said(c.section, c.button), QLatin1String(c.heard));
}

// Tab goes along a picture's buttons as they are seen, left to right, and Shift+Tab back.
TEST(RollScreen, APicturesButtonsAreReachedByTabInTheOrderSeen)
{
    Screen s;
    RollChanges changes;
    changes.waiting.push_back(Wallpaper(test::segment(QStringLiteral("Alpine-Dawn"), QStringLiteral("c1"), QStringLiteral("slug"))));
    s.publish(changes);
    auto cell = std::dynamic_pointer_cast<RollGridComponent>(s.list().item({2, 0}));
    ASSERT_NE(cell, nullptr);
    // The order written here does not matter, as the sort below puts the buttons in the order
    // seen. x() is relative to the parent, so comparing it relies on the buttons sharing one.
    QList<QWidget*> buttons{cell->deleteButton(), cell->openButton(), cell->shareButton(), cell->favoriteButton()};
    std::sort(buttons.begin(), buttons.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    // Without a layout the buttons could all have the same x, and the sorted order would then mean
    // nothing.
    ASSERT_LT(buttons.first()->x(), buttons.last()->x()) << "the buttons are laid out";
    const auto names = [](const QList<QWidget*>& widgets) {
        QStringList all;
        for (QWidget* widget : widgets)
            all << widget->objectName();
        return all.join(QLatin1String(", ")).toStdString();
    };
    // Follows the focus chain from one button and notes the others as they turn up. The chain also
    // links widgets that Tab does not stop at, so whatever is not one of the four is passed over.
    // The walk ends when it comes round to its start or has found all four.
    const auto reached = [&](QWidget* (QWidget::*step)() const, QWidget* from) {
        QList<QWidget*> order{from};
        for (QWidget* next = (from->*step)(); next != from && order.size() < buttons.size(); next = (next->*step)())
            if (buttons.contains(next))
                order << next;
        return names(order);
    };
    const QList<QWidget*> backwards(buttons.rbegin(), buttons.rend());
    EXPECT_EQ(reached(&QWidget::nextInFocusChain, buttons.first()), names(buttons));
    EXPECT_EQ(reached(&QWidget::previousInFocusChain, buttons.last()), names(backwards));
}

TEST(RollScreen, BadInputIsShownAsItIsOrIgnored)
{
    Screen s;
    // Taken as rich text, this id would lose its tags and show a bold letter. It has to come back
    // with the tags in it and without styling.
    s.publish(changesOf({QStringLiteral("<b>a</b>"), QStringLiteral("b")}, {QStringLiteral("w")}));
    auto* title = s.list().item({1, 0})->view()->findChild<kit::TextField*>(QStringLiteral("title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->stringValue(), QStringLiteral("<b>a</b>")) << "an image id is plain text";
    EXPECT_FALSE(title->attributedStringValue().isStyled());

    s.click(s.header()->settingsButton(), 800ms);
    const QRect open = s.panel();
    // The widget is deleted after the placement is made and before it is sent, so the placement
    // names a superview that no longer exists. It goes straight into the header model's input,
    // past the real button, and the open panel has to keep its geometry.
    auto gone = std::make_unique<QWidget>();
    Placement placement{QRectF(5, 5, 10, 10), gone.get()};
    gone.reset();
    s.model->header()->settingsButtonResizedPlacement().in.onNext(placement);
    s.f.scheduler->advanceBy(10ms);
    QCoreApplication::processEvents();
    EXPECT_EQ(s.panel(), open) << "a gone superview is ignored";
}

using RollScreenDeathTest = ::testing::Test;

// These sections have a header and no items, so asking them for an item or a footer is a
// programming error that ends the process. Each check passes only if the child process dies and
// its error output contains the given word.
TEST(RollScreenDeathTest, SectionsWithoutItemsRefuseItemQuestionsAndForeignKinds)
{
    // This style runs the test binary afresh for each death check instead of going on inside a
    // plain fork, which would keep only the calling thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    kit::CollectionView list;
    RollSectionIntro intro(rollSectionMetrics::introHeaderSize, 0);
    EXPECT_DEATH(intro.item(list, {0, 0}), "Unimplemented");
    EXPECT_DEATH(intro.supplementary(list, kit::elementKindSectionFooter, {0, 0}), "Unimplemented");
    RollSectionHeader header(rollSectionMetrics::headerSize, -60, nullptr);
    EXPECT_DEATH(header.item(list, {0, 0}), "Unimplemented");
    EXPECT_DEATH(header.supplementary(list, kit::elementKindSectionFooter, {0, 0}), "Unimplemented");
}

} // namespace velora
