/*
 * Drives menus through real Qt widgets: they are popped up on shown windows, clicked or keyed with
 * QTest, and read back from the QMenu and QAction objects beneath them. The click test hangs a
 * target and a delegate on one menu, and both write into one shared list, so a single comparison
 * covers the order of callbacks and actions. That list outlives a test, which is why its reader
 * clears it first.
 */
#include "kit/Event.h"
#include "kit/Menu.h"
#include "kit/MenuItem.h"
#include "kit/Mnemonics.h"
#include "kit/Window.h"
#include "Printers.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

QStringList& log()
{
    static QStringList calls;
    return calls;
}

// Q_OBJECT in a .cpp file needs the generated MenuTest.moc included after the class, or the
// meta-object code is never compiled in.
class Target : public QObject {
    Q_OBJECT
public:
    // Items name this method by the string "share", so it has to be known to the meta-object
    // system. A rename here would still compile while the items asked for the old name.
    Q_INVOKABLE void share(QObject* sender)
    {
        auto* item = qobject_cast<MenuItem*>(sender);
        // Both items share one action; the represented object tells them apart, so choosing the
        // second logs "action copy".
        log() << "action " + item->representedObject().toString();
    }
};

struct Delegate : MenuDelegate {
    void menuWillOpen(Menu& menu) override { log() << "will open " + menu.title(); }
    void menuDidClose(Menu& menu) override { log() << "did close " + menu.title(); }
};

// Clicks the middle of the item's rectangle in the open QMenu, so the choice takes Qt's own mouse
// path instead of triggering the action directly.
void choose(Menu& menu, MenuItem* item)
{
    QMenu* shown = menu.qMenu();
    QTest::mouseClick(shown, Qt::LeftButton, {}, shown->actionGeometry(item->qAction()).center());
}

TEST(Menu, OpensWithoutBlockingAndClosesBeforeTheChosenActionRuns)
{
    log().clear();
    Window window(QRect(100, 100, 300, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Target target;
    Delegate delegate;
    Menu menu(QStringLiteral("Share"));
    menu.setDelegate(&delegate);
    MenuItem* mail = menu.addItem(QStringLiteral("Mail & Messages"), "share");
    mail->setTarget(&target);
    mail->setRepresentedObject(QStringLiteral("mail"));
    MenuItem* copy = menu.addItem(QStringLiteral("Copy Link"), "share");
    copy->setTarget(&target);
    copy->setRepresentedObject(QStringLiteral("copy"));

    menu.popUp(nullptr, QPointF(10, 20), &window);
    ASSERT_TRUE(menu.isOpen());
    // Mapped through the window rather than fixed at (110, 120), since the window system may place
    // the window elsewhere.
    EXPECT_EQ(menu.qMenu()->pos(), window.mapToGlobal(QPoint(10, 20)));
    EXPECT_EQ(log(), QStringList{"will open Share"});
    choose(menu, copy);

    EXPECT_FALSE(menu.isOpen());
    // The close is logged before the action, so an action may open another window or menu without
    // this one still being up.
    EXPECT_EQ(log(), (QStringList{"will open Share", "did close Share", "action copy"}));
    // Qt reads a single ampersand as a mnemonic marker, so one that belongs to the title has to be
    // doubled.
    EXPECT_EQ(mail->qAction()->text(), QStringLiteral("Mail && Messages"));
}

TEST(Menu, ItemsKeepTheirOrderStateAndKeys)
{
    Menu menu;
    // The case of the key matters: "q" gives Ctrl+Q, while "N" adds Shift and gives Ctrl+Shift+N.
    MenuItem* first = menu.addItem(QStringLiteral("First"), "first", QStringLiteral("q"));
    MenuItem* last = menu.addItem(QStringLiteral("Last"), "last", QStringLiteral("N"));
    auto* middle = new MenuItem(QStringLiteral("Middle"));
    // The order grows from first, last to first, middle, last, and then top goes in front. Index
    // 99 lies past the end, so the separator is appended and lands at 4.
    menu.insertItem(middle, 1);
    auto* top = new MenuItem(QStringLiteral("Top"));
    menu.insertItem(top, 0);
    menu.insertItem(MenuItem::separator(), 99);
    // The last entry is compared with itself, so this line proves the length and the other four;
    // the separator check below covers the fifth.
    EXPECT_EQ(menu.items(), (QList<MenuItem*>{top, first, middle, last, menu.itemAt(4)}));
    EXPECT_EQ(menu.qMenu()->actions().indexOf(middle->qAction()), 2);
    EXPECT_TRUE(menu.itemAt(4)->isSeparatorItem());
    EXPECT_EQ(first->qAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    EXPECT_EQ(last->qAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));

    middle->setHidden(true);
    last->setEnabled(false);
    first->setState(1);
    EXPECT_FALSE(middle->qAction()->isVisible());
    EXPECT_FALSE(last->qAction()->isEnabled());
    EXPECT_TRUE(first->qAction()->isChecked());

    // Moving an item between menus keeps it alive.
    Menu other;
    other.insertItem(middle, 0);
    // Inserting into the second menu also takes the item out of the first, where its index becomes
    // -1.
    EXPECT_EQ(menu.indexOfItem(middle), -1);
    EXPECT_EQ(other.itemAt(0), middle);
    EXPECT_EQ(middle->menu(), &other);
}

TEST(Menu, AContextMenuOpensWhereTheEventHappened)
{
    Window window(QRect(100, 100, 300, 200));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Menu menu;
    menu.addItem(QStringLiteral("Open"), "open");
    Event event;
    event.type = Event::RightMouseDown;
    event.window = &window;
    event.locationInWindow = QPointF(30, 40);
    // The location is in window coordinates, so the menu has to appear at (30, 40) of the window.
    Menu::popUpContextMenu(menu, event, window.contentView());
    ASSERT_TRUE(menu.isOpen());
    EXPECT_EQ(menu.qMenu()->pos(), window.mapToGlobal(QPoint(30, 40)));
    menu.cancelTracking();
    EXPECT_FALSE(menu.isOpen());
}

} // namespace

#include "MenuTest.moc"

TEST(Menu, EntriesOfAMenuBarGetMnemonicsAndAltWithTheLetterOpensTheMenu)
{
    Window window(QRect(0, 0, 400, 300));
    auto* bar = new QMenuBar(&window);
    Menu velora(QStringLiteral("Velora"));
    velora.addItem(QStringLiteral("About Velora"), "about");
    velora.addItem(QStringLiteral("Preferences…"), "preferences");
    velora.addItem(QStringLiteral("Quit Velora"), "quit");
    Menu view(QStringLiteral("View"));
    view.addItem(QStringLiteral("Explore"), "explore");
    view.addItem(QStringLiteral("R&D picks"), "picks");
    bar->addMenu(velora.qMenu());
    bar->addMenu(view.qMenu());
    // Runs once both menus are in the bar, because a letter can only be chosen with the
    // neighbouring titles known.
    assignMnemonics(*bar);

    const auto texts = [](const QWidget& widget) {
        QStringList all;
        for (const QAction* action : widget.actions())
            all << action->text();
        return all;
    };
    // Velora takes V, so View moves on to its next letter and gets I.
    EXPECT_EQ(texts(*bar), (QStringList{"&Velora", "V&iew"}));
    EXPECT_EQ(texts(*velora.qMenu()), (QStringList{"&About Velora", "&Preferences…", "&Quit Velora"}));
    // An ampersand of the title stays one.
    EXPECT_EQ(texts(*view.qMenu()), (QStringList{"&Explore", "&R&&D picks"}));

    window.show();
    window.activateWindow();
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(QApplication::activePopupWidget(), view.qMenu());
    // The expectation above does not stop the test, so there may be no popup here. One left open
    // would take the input of later tests.
    if (QApplication::activePopupWidget())
        QApplication::activePopupWidget()->close();
}
