/*
 * Sends actions by name through the shared Application and checks which object answers. Each
 * receiver writes its own mark to one common log, so the log after a send tells who took the
 * action. The route under test runs from the focused field to its parent view, that view's
 * controller, the window, the window controller and last the application's delegate. Sends with an
 * explicit target are checked against the same objects.
 */
#include "kit/Application.h"
#include "kit/ViewController.h"
#include "kit/Window.h"
#include "kit/WindowController.h"

#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// One list for all receivers. It is cleared before each group of sends, since the checks compare
// the whole list.
QStringList& log()
{
    static QStringList calls;
    return calls;
}

class Field : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
    // Logs the sender's object name as well, which proves that the sender arrives with the action:
    // "menu item" gives "field:menu item".
    Q_INVOKABLE void copyLink(QObject* sender) { log() << "field:" + sender->objectName(); }
};

class Panel : public QWidget {
    Q_OBJECT
public:
    // Takes no sender, and must be found as an action all the same.
    Q_INVOKABLE void pasteLink() { log() << "panel"; }
};

class Controller : public ViewController {
    Q_OBJECT
public:
    Q_INVOKABLE void refresh(QObject*) { log() << "controller"; }
    // Not an action: it takes something else than the sender.
    Q_INVOKABLE void zoom(int) { log() << "controller zoom"; }
};

class MainWindow : public Window {
    Q_OBJECT
public:
    using Window::Window;
    // Reached only if the route passes over the controller's zoom(int), which comes earlier but
    // has the wrong argument.
    Q_INVOKABLE void zoom(QObject*) { log() << "window"; }
};

class MainWindowController : public WindowController {
    Q_OBJECT
public:
    using WindowController::WindowController;
    Q_INVOKABLE void showHelp(QObject*) { log() << "window controller"; }
};

class Delegate : public QObject, public ApplicationDelegate {
    Q_OBJECT
public:
    Q_INVOKABLE void userTerminate(QObject*) { log() << "delegate"; }
    // The field has this action too and comes first on the route, so the delegate hears it only as
    // an explicit target.
    Q_INVOKABLE void copyLink(QObject*) { log() << "delegate copy"; }
};

TEST(ActionRouting, AnActionWithoutTargetGoesToTheFirstResponderOnTheRoute)
{
    auto* window = new MainWindow(QRect(0, 0, 300, 200));
    MainWindowController windowController(window);
    auto controller = std::make_shared<Controller>();
    auto* panel = new Panel;
    // A child of the panel, so that the route climbs from the one to the other.
    auto* field = new Field(panel);
    controller->setView(panel);
    window->setContentViewController(controller);
    Delegate delegate;
    Application::shared().setDelegate(&delegate);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    field->setFocus();
    QObject sender;
    sender.setObjectName("menu item");

    const struct {
        const char* action;
        QString receiver;
    } cases[] = {
        {"copyLink", "field:menu item"},
        {"pasteLink", "panel"},
        {"refresh", "controller"},
        {"zoom", "window"},
        {"showHelp", "window controller"},
        {"userTerminate", "delegate"},
    };
    for (const auto& c : cases) {
        log().clear();
        EXPECT_TRUE(Application::shared().sendAction(c.action, nullptr, &sender)) << c.action;
        // The whole list is compared: a second receiver further along the route would fail the
        // case.
        EXPECT_EQ(log(), QStringList{c.receiver}) << c.action;
    }

    log().clear();
    EXPECT_FALSE(Application::shared().sendAction("nobodyHasThis", nullptr, &sender));
    // An explicit target takes the action even when a responder on the route has it.
    EXPECT_TRUE(Application::shared().sendAction("copyLink", &delegate, &sender));
    // The controller on the route has this action, but a named target that lacks it ends the
    // search.
    EXPECT_FALSE(Application::shared().sendAction("refresh", &delegate, &sender));
    EXPECT_EQ(log(), QStringList{"delegate copy"});
    // The delegate lives on this test's stack and the application is shared, so the pointer is
    // taken back before the return.
    Application::shared().setDelegate(nullptr);
}

} // namespace

#include "ActionRoutingTest.moc"
