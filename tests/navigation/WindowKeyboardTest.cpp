#include "CatalogueWindowFixture.h"

#include "support/TabWalk.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <algorithm>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using test::segment;

namespace {

struct Keyboard : test::CatalogueWindow {
    Keyboard()
    {
        QApplication::setActiveWindow(&window());
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window()));
    }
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
    keyboard.press(Qt::Key_X, Qt::AltModifier);
    EXPECT_EQ(keyboard.field().stringValue(), "ab");

    keyboard.router->moveNext().onNext(Route::auth(AuthRoute::signIn));
    keyboard.settle();
    const Route shown = keyboard.routes.back();
    keyboard.window().setFocus();
    keyboard.press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(keyboard.routes.back(), shown) << "the tabs are off while a page is open";
}
