/*
 * Plays a keyboard user in the whole main window: walking with Tab, switching tabs by shortcut and
 * arrow, opening cards and going back. Each test builds a Keyboard on the catalogue window
 * fixture, sends keys to whichever widget has focus, lets the window settle, then compares the
 * last route recorded and the widget now focused. Screens get their content from events the tests
 * push into the fake repository, so a route has to be opened and settled before its content is
 * sent.
 */
#include "CatalogueWindowFixture.h"

#include "kit/Accessibility.h"
#include "support/TabWalk.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using test::picture;
using test::segment;

namespace {

struct Keyboard : test::CatalogueWindow {
    Keyboard()
    {
        // Focus is given only within an active window, so the tests wait for activation before any
        // of them sets or reads it.
        QApplication::setActiveWindow(&window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
    // Sends the key where a real one would go, to the focused widget, or to the window when
    // nothing has focus. Settling afterwards lets the route and focus changes it causes finish
    // before the caller checks them.
    void press(Qt::Key key, Qt::KeyboardModifiers modifiers = {})
    {
        QWidget* at = QApplication::focusWidget();
        QTest::keyClick(at ? at : &window(), key, modifiers);
        settle();
    }
};

QStringList spoken(const test::TabWalk& walk)
{
    QStringList names;
    for (const test::FocusStop& stop : walk.stops)
        names << stop.name;
    return names;
}

} // namespace

TEST(WindowKeyboard, TabWalksTheTabsAndSearchAndComesBackBothWays)
{
    Keyboard keyboard;
    // Both walks start from Search, so the two lists of stops can be compared.
    keyboard.editor().setFocus(Qt::TabFocusReason);
    const test::TabWalk forth = test::walkTab(keyboard.window());
    const QStringList names = spoken(forth);
    EXPECT_TRUE(forth.closed) << forth.trap.toStdString();
    EXPECT_TRUE(forth.unnamed().isEmpty()) << forth.unnamed().join('\n').toStdString();
    ASSERT_GE(names.size(), 2) << names.join(", ").toStdString();
    EXPECT_EQ(names.front(), "Search");
    EXPECT_EQ(forth.stops.front().role, QAccessible::EditableText);
    EXPECT_EQ(names.back(), "Explore") << "the selected tab comes just before Search: " << names.join(", ").toStdString();
    EXPECT_EQ(forth.stops.back().role, QAccessible::PageTab);

    keyboard.editor().setFocus(Qt::TabFocusReason);
    const test::TabWalk back = test::walkTab(keyboard.window(), false);
    QStringList reversed = spoken(back);
    // Each walk lists its starting stop first, so only the rest is turned round. Going forth as
    // Search, A, Explore comes back as Search, Explore, A, and reversing all but the first gives
    // the forward order again.
    std::reverse(reversed.begin() + 1, reversed.end());
    EXPECT_TRUE(back.closed) << back.trap.toStdString();
    EXPECT_EQ(reversed, names) << "Shift+Tab walks the same way back";
}

TEST(WindowKeyboard, TheTabsSwitchWithTheDesktopsKeys)
{
    struct Case {
        const char* name;
        Route from;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        Route to;
    };
    // The two Ctrl+Tab directions wrap at the ends: forward from Favorites gives Explore, and back
    // from Explore gives Favorites.
    const Case cases[] = {
        {"Ctrl+Page Down", Route::explore(), Qt::Key_PageDown, Qt::ControlModifier, Route::roll()},
        {"Ctrl+Page Up", Route::roll(), Qt::Key_PageUp, Qt::ControlModifier, Route::explore()},
        {"Ctrl+Tab", Route::roll(), Qt::Key_Tab, Qt::ControlModifier, Route::favorites()},
        {"Ctrl+Tab from the last", Route::favorites(), Qt::Key_Tab, Qt::ControlModifier, Route::explore()},
        {"Ctrl+Shift+Tab", Route::explore(), Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, Route::favorites()},
        {"Alt+2", Route::favorites(), Qt::Key_2, Qt::AltModifier, Route::roll()},
        {"Right on the selected tab", Route::explore(), Qt::Key_Right, {}, Route::roll()},
    };
    for (const Case& test : cases) {
        Keyboard keyboard;
        keyboard.router->moveNext().onNext(test.from);
        keyboard.settle();
        // A bare arrow means something only on the tabs, so that case starts on button 0, the
        // Explore tab its route selects. The shortcuts start from the search editor, to show that
        // they work while the user is typing.
        if (test.modifiers == Qt::KeyboardModifiers())
            keyboard.tabs().buttons()[0]->setFocus(Qt::TabFocusReason);
        else
            keyboard.editor().setFocus(Qt::TabFocusReason);
        keyboard.press(test.key, test.modifiers);
        EXPECT_EQ(keyboard.routes.back(), test.to) << test.name;
    }
}

TEST(WindowKeyboard, AltWithALetterTypesNothingIntoSearchAndTabsStayOnAnAccountPage)
{
    Keyboard keyboard;
    keyboard.editor().setFocus(Qt::TabFocusReason);
    QTest::keyClicks(&keyboard.editor(), "ab");
    // The field must still read "ab": a letter pressed with Alt is not text for the editor.
    keyboard.press(Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(keyboard.field().stringValue(), "ab");

    keyboard.router->moveNext().onNext(Route::auth(AuthRoute::signIn));
    keyboard.settle();
    // Taken once the sign-in page is open, so any tab switch caused by the shortcut would show as
    // a different last route.
    const Route shown = keyboard.routes.back();
    keyboard.window().setFocus();
    keyboard.press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(keyboard.routes.back(), shown) << "the tabs are off while a page is open";
}

// The tabs' arrows walk the tabs and leave the keyboard on them, whatever each tab's screen offers
// (Favorites' Sign In, say).
TEST(WindowKeyboard, TheTabsArrowsWalkTheTabsAndLeaveTheKeyboardOnThem)
{
    Keyboard keyboard;
    const auto buttons = keyboard.tabs().buttons();
    buttons[0]->setFocus(Qt::TabFocusReason);
    // Each step goes on from where the one before ended: Explore, Roll, Favorites, back to Roll,
    // then Home to Explore and End to Favorites. Reordering them changes the expected routes.
    const struct {
        Qt::Key key;
        Route route;
        int tab;
    } steps[] = {{Qt::Key_Right, Route::roll(), 1}, {Qt::Key_Right, Route::favorites(), 2}, {Qt::Key_Left, Route::roll(), 1},
                 {Qt::Key_Home, Route::explore(), 0}, {Qt::Key_End, Route::favorites(), 2}};
    for (const auto& step : steps) {
        keyboard.press(step.key);
        EXPECT_EQ(keyboard.routes.back(), step.route);
        EXPECT_EQ(QApplication::focusWidget(), buttons[std::size_t(step.tab)])
            << "after the key to tab " << step.tab << " the keyboard is on "
            << test::focusStopOf(QApplication::focusWidget()).toString().toStdString();
    }
}

namespace {

// The control of the screen shown that says `name`, reached by Tab.
QWidget* controlNamed(test::CatalogueWindow& window, const QString& name)
{
    // Hidden widgets, and ones Tab does not stop at, may carry the same name, so all three
    // conditions are needed. The first match in child order is returned, and null when there is
    // none.
    for (QWidget* control : window.top()->view()->findChildren<QWidget*>())
        if (control->isVisible() && test::focusStopOf(control).name == name && (kit::askedFocusPolicy(*control) & Qt::TabFocus))
            return control;
    return nullptr;
}

} // namespace

// Going back, by Escape or by Back, gives the keyboard to what opened the screen left: a category,
// or a collection under the carousel that opens the same kind of screen.
TEST(WindowKeyboard, BackGivesTheKeyboardToTheCardThatOpenedTheScreen)
{
    // Tab stops at each section's first card, the arrows go on along it.
    const struct {
        const char* section;
        int rights;
        const char* card;
        Route opens;
        bool byEscape;
    } cases[] = {{"NATURE", 1, "CITIES", Route::category(QStringLiteral("cities")), true},
                 {"NATURE", 1, "CITIES", Route::category(QStringLiteral("cities")), false},
                 {"FORESTS", 0, "FORESTS", Route::collection(QStringLiteral("forests")), true},
                 {"FORESTS", 0, "FORESTS", Route::collection(QStringLiteral("forests")), false}};
    // The collection "forests" is in both the Popular row and the grid below it, so a name alone
    // does not tell which card has the keyboard.
    const auto sections = rx::Event<std::vector<Section>>::next({
        Section("featured", Section::Style::carousel, QStringLiteral("Featured"), std::nullopt, 0, std::nullopt,
                {segment("mountains", SegmentType::collection), segment("lights", SegmentType::collection)}),
        Section("categories", Section::Style::circular, QStringLiteral("Categories"), std::nullopt, 1, std::nullopt,
                {segment("nature", SegmentType::category), segment("cities", SegmentType::category)}),
        Section("popular", Section::Style::rectangular, QStringLiteral("Popular"), std::nullopt, 2, std::nullopt,
                {segment("forests", SegmentType::collection), segment("harbours", SegmentType::collection)}),
        Section("all", Section::Style::grid, QStringLiteral("All collections"), std::nullopt, 3, std::nullopt,
                {segment("mountains", SegmentType::collection), segment("forests", SegmentType::collection),
                 segment("lights", SegmentType::collection), segment("harbours", SegmentType::collection)}),
    });
    for (const auto& opened : cases) {
        const bool byEscape = opened.byEscape;
        SCOPED_TRACE(std::string(opened.card) + (byEscape ? " by Escape" : " by Back"));
        Keyboard keyboard;
        keyboard.repository().sectionEvents.onNext(sections);
        keyboard.settle();
        // Reached by Tab from Search, past the carousel, as a keyboard user does.
        const QString name = QString::fromLatin1(opened.card);
        keyboard.editor().setFocus(Qt::TabFocusReason);
        const QString section = QString::fromLatin1(opened.section);
        // The limit of 40 presses ends the loop when the stop is never reached; the assertion on
        // the card's name then fails with a message instead of the test hanging.
        for (int step = 0; step < 40 && test::focusStopOf(QApplication::focusWidget()).name != section; ++step)
            keyboard.press(Qt::Key_Tab);
        for (int step = 0; step < opened.rights; ++step)
            keyboard.press(Qt::Key_Right);
        QWidget* card = QApplication::focusWidget();
        ASSERT_EQ(test::focusStopOf(card).name, name) << "Tab never reaches " << opened.card;
        // The card's place on screen is noted before it is opened, because it is what tells this
        // card from another with the same name after coming back.
        const QPoint place = card->mapToGlobal(QPoint());
        keyboard.press(Qt::Key_Return);
        ASSERT_EQ(keyboard.routes.back(), opened.opens);
        if (byEscape) {
            keyboard.press(Qt::Key_Escape);
        } else {
            // The button is looked up by object name and pressed with Space, so this way back uses
            // the keyboard as well.
            auto* back = keyboard.window().findChild<QWidget*>(QStringLiteral("backButton"));
            back->setFocus(Qt::TabFocusReason);
            keyboard.press(Qt::Key_Space);
        }
        ASSERT_EQ(keyboard.routes.back(), Route::explore());
        // Shown again, Explore asks for its sections, which come again once the keyboard is back.
        keyboard.repository().sectionEvents.onNext(sections);
        keyboard.settle();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        EXPECT_EQ(test::focusStopOf(focus).name, name)
            << "the keyboard is on " << test::focusStopOf(focus).toString().toStdString();
        EXPECT_EQ(focus->mapToGlobal(QPoint()), place) << "the same card, not another saying the same";
    }
}

// Escape from a picture's preview gives the keyboard back to that picture in its collection.
TEST(WindowKeyboard, EscapeFromAPreviewGivesTheKeyboardToThePictureOpened)
{
    Keyboard keyboard;
    keyboard.router->moveNext().onNext(Route::collection(QStringLiteral("sea")));
    keyboard.settle();
    // The collection's pictures come from this event, so the route must be open and settled first,
    // and the window must settle again before the pictures can be found.
    keyboard.repository().collectionEvents.onNext(rx::Event<Collection>::next(
        Collection(segment("sea", SegmentType::collection), {picture("p1"), picture("p2"), picture("p3")})));
    keyboard.settle();
    // The middle picture is used, so a screen that simply focused its first or last one on return
    // would not pass.
    QWidget* opened = controlNamed(keyboard, QStringLiteral("p2"));
    ASSERT_NE(opened, nullptr) << "no picture says p2";
    opened->setFocus(Qt::TabFocusReason);
    keyboard.press(Qt::Key_Return);
    ASSERT_TRUE(keyboard.routes.back().is(Route::Kind::image));
    keyboard.press(Qt::Key_Escape);
    ASSERT_EQ(keyboard.routes.back(), Route::collection(QStringLiteral("sea")));
    EXPECT_EQ(test::focusStopOf(QApplication::focusWidget()).name, QStringLiteral("p2"))
        << "the keyboard is on " << test::focusStopOf(QApplication::focusWidget()).toString().toStdString();
}
