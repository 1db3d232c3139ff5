/*
 * Builds small windows of kit views and reads back what Qt's accessibility layer tells a screen
 * reader about them. Roles, names and child counts come through one helper, so a view is judged by
 * its accessible interface and not by its own properties. The tests arrange their views, show a
 * window and only then read. Where a role depends on a state, as with a pressable text, the state
 * is changed and the role read again. The last test also follows the keyboard focus as a notice
 * appears.
 */
#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/SearchField.h"
#include "kit/TextField.h"
#include "kit/Window.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// The interface stays in Qt's keeping: callers read from the reference at once, while the widget
// lives, and must not delete it.
QAccessibleInterface& readerOf(QWidget* widget)
{
    QAccessibleInterface* interface = QAccessible::queryAccessibleInterface(widget);
    EXPECT_NE(interface, nullptr);
    return *interface;
}

// What a screen reader is told each view is, and its name.
TEST(ScreenReaderRoles, WindowsHeadingsLabelsAndSwitchedOffPressablesSayWhatTheyAre)
{
    Window main(QRect(0, 0, 300, 300));
    main.setWindowTitle(QStringLiteral("Velora"));
    Window preferences(QRect(0, 0, 200, 100));
    preferences.setWindowTitle(QStringLiteral("Preferences"));
    // Set over the role a window has by itself; the main window is left alone and is expected to
    // read as a plain Window.
    setAccessibilityRole(preferences, QAccessible::Dialog);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* heading = TextField::label(QStringLiteral("Popular"));
    // This role has to win over the click recognizer attached next. An enabled recognizer makes a
    // plain text read as a button, as the end of this test shows, yet the heading must stay a
    // heading.
    setAccessibilityRole(*heading, QAccessible::Heading);
    (new ClickGestureRecognizer)->attach(*heading);
    auto* card = TextField::label(QStringLiteral("Quiet Forests"));
    auto* tryAgain = TextField::label(QStringLiteral("No Result Found. Try a different search."));
    auto* recognizer = new ClickGestureRecognizer;
    recognizer->attach(*tryAgain);
    // Switched off after it was attached, so the text must read as static text in the table below,
    // just like the card, which never had a recognizer.
    recognizer->setEnabled(false);
    for (QWidget* view : {static_cast<QWidget*>(heading), static_cast<QWidget*>(card), static_cast<QWidget*>(tryAgain)})
        column->addWidget(view);
    main.setContentView(content);
    main.show();

    struct Case {
        QWidget* view;
        QAccessible::Role role;
        const char* name;
    };
    for (const Case& c : {Case{&main, QAccessible::Window, "Velora"}, Case{&preferences, QAccessible::Dialog, "Preferences"},
                          Case{heading, QAccessible::Heading, "Popular"}, Case{card, QAccessible::StaticText, "Quiet Forests"},
                          Case{tryAgain, QAccessible::StaticText, "No Result Found. Try a different search."}}) {
        QAccessibleInterface& read = readerOf(c.view);
        EXPECT_EQ(read.role(), c.role) << c.name;
        EXPECT_EQ(read.text(QAccessible::Name), QLatin1String(c.name));
        // Nothing in a label is editable.
        if (qobject_cast<TextField*>(c.view)) {
            // Reached by the three texts alone: the cast gives null for the two windows, which may
            // have children.
            EXPECT_EQ(read.childCount(), 0) << c.name;
        }
    }
    // Switched on again, the text acts as a button, and is one.
    recognizer->setEnabled(true);
    EXPECT_EQ(readerOf(tryAgain).role(), QAccessible::Button);
    // Tests the one bit, so any policy that includes tabbing passes, Qt::StrongFocus as well as
    // Qt::TabFocus.
    EXPECT_TRUE(tryAgain->focusPolicy() & Qt::TabFocus);
}

TEST(ScreenReaderRoles, ASearchFieldsClearButtonIsNamed)
{
    Window window(QRect(0, 0, 300, 100));
    auto* field = new SearchField;
    window.setContentView(field);
    window.show();
    // The field gets its text before the buttons are gathered, because the loop skips buttons that
    // are not visible in the window.
    field->setStringValue(QStringLiteral("forest"));
    QStringList names;
    for (QToolButton* button : field->findChildren<QToolButton*>())
        if (button->isVisibleTo(&window))
            names << readerOf(button).text(QAccessible::Name);
    EXPECT_TRUE(names.contains(QStringLiteral("Clear"))) << names.join(QLatin1Char(',')).toStdString();
    // A visible button without a name would add an empty string to the list, so this covers any
    // further button in the field too.
    EXPECT_FALSE(names.contains(QString())) << names.join(QLatin1Char(',')).toStdString();
}

// A notice is an alert: it is read as one, by its title and its text, and the keyboard goes to
// it as it shows, so a reader reads it whole.
TEST(ScreenReaderAlert, ANoticeShownIsAnAlertAndTakesTheKeyboard)
{
    Window window(QRect(0, 0, 400, 300));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* field = new SearchField;
    column->addWidget(field);
    auto* notice = new QWidget;
    auto* row = new QVBoxLayout(notice);
    auto* ok = new Button(Button::Type::Momentary, QStringLiteral("OK"));
    row->addWidget(ok);
    column->addWidget(notice);
    // Hidden before the window shows: Qt shows children along with their parent unless they were
    // hidden explicitly, and the alert would then be up before the test's own show().
    notice->hide();
    makeAlert(*notice);
    notice->setAccessibleName(QStringLiteral("Password changed"));
    window.setContentView(content);
    window.show();
    window.activateWindow();
    // Makes the window active within Qt at once, without waiting for the window system to answer
    // activateWindow(), as the focus is read right after.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    // The focus must start in the field, or finding it on the button later would not prove that it
    // moved.
    ASSERT_TRUE(field->isAncestorOf(QApplication::focusWidget()));

    notice->show();
    EXPECT_EQ(readerOf(notice).role(), QAccessible::AlertMessage);
    EXPECT_EQ(readerOf(notice).text(QAccessible::Name), QStringLiteral("Password changed"));
    // The test never focuses the button itself: showing the notice moves the keyboard, and to the
    // control inside, not to the notice.
    EXPECT_EQ(QApplication::focusWidget(), ok);
}

} // namespace
