/*
 * Checks how a Qt key press becomes a kit key event and who gets to handle it. A table drives the
 * mapping, while the routing tests press keys on a focused widget inside a controller's view and
 * read what the controller recorded and how often the window was asked to cancel. The controller's
 * keyDown is asked first; a key it declines returns to it as a command, and a cancel it declines
 * too goes on to the window.
 */
#include "kit/KeyEvent.h"
#include "kit/ViewController.h"
#include "kit/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include "Printers.h"

#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

struct KeyCase {
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    std::uint16_t keyCode;
    std::uint32_t flags;
};

class KeyMapping : public ::testing::TestWithParam<KeyCase> {};

// Records what reaches a responder; `takes` says which commands it handles.
class KeyController : public ViewController {
    Q_OBJECT
public:
    QStringList seen;
    bool takesKeyDown = false;
    bool takesCommands = true;

    bool keyDown(const KeyEvent& event) override
    {
        seen << QStringLiteral("keyDown %1/%2").arg(event.keyCode).arg(event.modifierFlags);
        return takesKeyDown;
    }
    bool cancelOperation() override { return note("cancel"); }
    bool moveLeft() override { return note("left"); }
    bool moveRight() override { return note("right"); }

private:
    // Records the command before answering, so a declined one still shows up in the list as having
    // been offered.
    bool note(const char* what)
    {
        seen << QLatin1String(what);
        return takesCommands;
    }
};

class KeyWindow : public Window {
    Q_OBJECT
public:
    using Window::Window;
    int cancels = 0;
    bool cancelOperation() override
    {
        ++cancels;
        return true;
    }
};

} // namespace

TEST_P(KeyMapping, QtKeysBecomeKeyCodesAndFlags)
{
    const auto& c = GetParam();
    const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers);
    const KeyEvent mapped = keyEventFrom(event);
    EXPECT_EQ(mapped.keyCode, c.keyCode);
    EXPECT_EQ(mapped.modifierFlags, c.flags);
}

// The flags do not follow Qt's names: Control becomes command, Meta becomes control and Alt
// becomes option. Key code 0 is a real key, the A, so a key without a mapping gives
// keycode::unknown instead, as F35 does here.
INSTANTIATE_TEST_SUITE_P(
    Keys, KeyMapping,
    ::testing::Values(KeyCase{Qt::Key_R, Qt::ControlModifier, 15, modifier::command},
                      KeyCase{Qt::Key_R, Qt::NoModifier, 15, 0},
                      KeyCase{Qt::Key_A, Qt::ShiftModifier | Qt::AltModifier, 0, modifier::shift | modifier::option},
                      KeyCase{Qt::Key_Z, Qt::MetaModifier, 6, modifier::control},
                      KeyCase{Qt::Key_1, Qt::NoModifier, 18, 0},
                      KeyCase{Qt::Key_0, Qt::NoModifier, 29, 0},
                      KeyCase{Qt::Key_Escape, Qt::NoModifier, keycode::escape, 0},
                      KeyCase{Qt::Key_Left, Qt::KeypadModifier, keycode::leftArrow, modifier::numericPad},
                      KeyCase{Qt::Key_F35, Qt::NoModifier, keycode::unknown, 0}));

struct KeyRouting : ::testing::Test {
    KeyWindow window{QRect(0, 0, 200, 100)};
    std::shared_ptr<KeyController> controller = std::make_shared<KeyController>();
    QWidget* field = nullptr;

    void SetUp() override
    {
        window.setContentViewController(controller);
        field = new QWidget(controller->view());
        field->setFocusPolicy(Qt::StrongFocus);
        window.show();
        QApplication::setActiveWindow(&window);
        // The field is a plain widget with no key handling of its own, so it uses up none of the
        // keys the tests press on it.
        field->setFocus();
    }
};

TEST_F(KeyRouting, CtrlRReachesTheControllerAsCommandR)
{
    controller->takesKeyDown = true;
    QTest::keyClick(field, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(controller->seen, QStringList{QStringLiteral("keyDown 15/%1").arg(modifier::command)});
}

TEST_F(KeyRouting, DeclinedKeysBecomeCommandsAndUnhandledOnesGoToTheWindow)
{
    QTest::keyClick(field, Qt::Key_Escape);
    QTest::keyClick(field, Qt::Key_Right);
    EXPECT_EQ(controller->seen, (QStringList{"keyDown 53/0", "cancel", "keyDown 124/0", "right"}));
    EXPECT_EQ(window.cancels, 0);

    controller->takesCommands = false;
    // keyDown is declined as before, so the controller is offered the cancel, declines that as
    // well, and the window counts it.
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(window.cancels, 1);
}

TEST_F(KeyRouting, AControllerThatTakesEveryKeyStopsEscapeToo)
{
    controller->takesKeyDown = true;
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(controller->seen, QStringList{"keyDown 53/0"});
    EXPECT_EQ(window.cancels, 0);
}

#include "KeyEventTest.moc"
