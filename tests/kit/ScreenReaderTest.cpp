/*
 * Reads the program's own windows over the accessibility bus, as a screen reader would, and
 * compares the roles, names and states heard. Two tests build a window, activate it, press keys to
 * see where the focus goes and list the objects of this process. The last starts two readers on
 * one display and ends the first, using askBus and accessibilityBus to question their buses
 * directly. Tests skip themselves when the reader's tools are missing, and the window tests also
 * when the bridge is not switched on or there is no session bus.
 */
#include "kit/Accessibility.h"
#include "kit/Button.h"
#include "kit/ClickGestureRecognizer.h"
#include "kit/SearchField.h"
#include "kit/TextField.h"
#include "kit/Window.h"
#include "support/ScreenReader.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDir>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>

#include <unistd.h>

using namespace velora;
using namespace velora::kit;

namespace {

// The kit's controls as an AT-SPI screen reader hears them, from the X server's keyboard.
TEST(ScreenReader, HearsEachKitControlsRoleNameAndStateAndFollowsTheFocus)
{
    // missing() returns the reason for the skip, or an empty string when the reader can run.
    if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // The first variable only has to be set, whatever its value; the bus address must also have
    // content.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no accessibility bridge: run under a session bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1";
    Window window(QRect(40, 40, 320, 300));
    window.setWindowTitle(QStringLiteral("Controls"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    // The order of this column matters: the Tab presses below expect OK, In the Roll and Favorite
    // one after the other.
    column->addWidget(TextField::label(QStringLiteral("Pictures")));
    column->addWidget(new SearchField);
    column->addWidget(new Button(Button::Type::Momentary, QStringLiteral("OK")));
    auto* roll = new Button(Button::Type::Toggle, QStringLiteral("In the Roll"));
    // Switched on before the tree is read, so that its line ends in "checked".
    roll->setState(Button::on);
    column->addWidget(roll);
    // A bare widget has no role or name of its own. With a click recognizer and a label it must be
    // heard as a push button and be reached by Tab like the real ones.
    auto* heart = new QWidget;
    heart->setFixedSize(24, 24);
    (new ClickGestureRecognizer)->attach(*heart);
    setAccessibilityLabel(*heart, QStringLiteral("Favorite"));
    column->addWidget(heart);
    window.setContentView(content);
    window.show();
    window.activateWindow();
    // The key presses go to the active window, so the test cannot go on without the activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const test::ScreenReader reader(test::ScreenReader::Bus::Session);
    QStringList heard;
    // Keeps what is showing and drops the fillers, which only hold other objects. An object
    // becomes one line, such as: push button "In the Roll" checked.
    for (const test::ReadObject& object : reader.tree(::getpid()))
        if (object.has(QStringLiteral("showing")) && object.role != QLatin1String("filler"))
            heard << QStringLiteral("%1 \"%2\"%3").arg(object.role, object.name,
                                                       object.has(QStringLiteral("checked")) ? QStringLiteral(" checked") : QString());
    // Qt has no toggle button: a toggle is a push button that says "checked".
    for (const char* expected : {"label \"Pictures\"", "text \"Search\"", "push button \"OK\"", "push button \"In the Roll\" checked",
                                 "push button \"Favorite\""})
        EXPECT_TRUE(heard.contains(QLatin1String(expected))) << expected << " in\n" << heard.join(QLatin1Char('\n')).toStdString();

    // The focus starts in the text field above the buttons, so the first Tab lands on OK. The
    // third reaches Favorite, and shift+Tab goes back to In the Roll.
    content->findChild<QLineEdit*>()->setFocus();
    QStringList followed;
    // An entry is empty when no focus was heard after its key. It is kept as "nothing", so that
    // the list still lines up with the keys.
    for (const auto& focus : reader.pressKeys(::getpid(), {"Tab", "Tab", "Tab", "shift+Tab"}))
        followed << (focus ? QStringLiteral("%1 \"%2\"").arg(focus->role, focus->name) : QStringLiteral("nothing"));
    EXPECT_EQ(followed, (QStringList{"push button \"OK\"", "push button \"In the Roll\"", "push button \"Favorite\"",
                                     "push button \"In the Roll\""}))
        << followed.join(QLatin1Char('\n')).toStdString();
    // Matches a line that ends in an empty name, such as: push button "". This also finds unnamed
    // objects beyond the five expected above.
    EXPECT_TRUE(heard.filter(QRegularExpression(QStringLiteral("\"\"$"))).isEmpty()) << "unnamed:\n" << heard.join(QLatin1Char('\n')).toStdString();
}

// Windows are frames and dialogs, never plain fillers; a notice is heard as an alert as it
// shows, the focus going to it.
TEST(ScreenReader, HearsWindowsAsFramesAndDialogsAndANoticeAsAnAlertThatTakesTheFocus)
{
    if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON") || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        GTEST_SKIP() << "no accessibility bridge: run under a session bus with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1";
    Window preferences(QRect(380, 40, 200, 100));
    preferences.setWindowTitle(QStringLiteral("Preferences"));
    // The role is set by hand here. The other window gets none and must be heard as a frame.
    setAccessibilityRole(preferences, QAccessible::Dialog);
    preferences.show();
    Window window(QRect(40, 40, 320, 300));
    window.setWindowTitle(QStringLiteral("Velora"));
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* notice = new QWidget;
    auto* show = new Button(Button::Type::Momentary, QStringLiteral("Change Password"));
    // The notice is shown by the button's own signal, so it appears in answer to the key press
    // while the reader listens.
    QObject::connect(show, &Button::activated, notice, &QWidget::show);
    column->addWidget(show);
    (new QVBoxLayout(notice))->addWidget(new Button(Button::Type::Momentary, QStringLiteral("OK")));
    column->addWidget(notice);
    // Hidden before the window shows, so that its first appearance is the one the reader hears.
    notice->hide();
    makeAlert(*notice);
    notice->setAccessibleName(QStringLiteral("Password changed"));
    window.setContentView(content);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Space activates the focused button, so the focus must be on it before the key is pressed.
    show->setFocus();

    const test::ScreenReader reader(test::ScreenReader::Bus::Session);
    const auto focus = reader.pressKeys(::getpid(), {"space"});
    ASSERT_EQ(focus.size(), 1);
    // An empty entry would mean that no focus change was heard. The OK button is inside the
    // notice, so hearing it shows that the focus moved there.
    ASSERT_TRUE(focus[0].has_value()) << "the notice took no focus";
    EXPECT_EQ(QStringLiteral("%1 \"%2\"").arg(focus[0]->role, focus[0]->name), QStringLiteral("push button \"OK\""));
    QStringList windows;
    QStringList alerts;
    for (const test::ReadObject& object : reader.tree(::getpid())) {
        const QString said = QStringLiteral("%1 \"%2\"").arg(object.role, object.name);
        // Objects at depth 0 are the top-level windows; alerts are looked for at any depth.
        if (object.depth == 0)
            windows << said;
        if (object.role == QLatin1String("alert") && object.has(QStringLiteral("showing")))
            alerts << said;
    }
    EXPECT_TRUE(windows.contains(QStringLiteral("frame \"Velora\""))) << windows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(windows.contains(QStringLiteral("dialog \"Preferences\""))) << windows.join(QLatin1Char('\n')).toStdString();
    // Compares the whole list, so a second alert, or the notice heard twice, fails as well.
    EXPECT_EQ(alerts, QStringList{QStringLiteral("alert \"Password changed\"")});
}

// The first reply of `method` on the bus at `address`, as the program would make it there.
QVariant askBus(const QString& address, const QString& service, const QString& path, const QString& interface,
                const QString& method, const QVariantList& arguments = {})
{
    // Qt files connections by name and hands back the existing one when a name is used again,
    // whatever the address. The disconnect at the end is therefore needed before the next call can
    // reach another bus.
    const QString name = QStringLiteral("velora.test.ask-bus");
    // Stays invalid on an error or a timeout, which callers then read as an empty string or as 0.
    QVariant answer;
    {
        // The inner scope drops this handle before the connection is closed by its name.
        QDBusConnection bus = QDBusConnection::connectToBus(address, name);
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        call.setArguments(arguments);
        // Blocks for up to 30 seconds without turning the event loop, so the service asked must
        // not live on this thread.
        const QDBusMessage reply = bus.call(call, QDBus::Block, 30000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            answer = reply.arguments().value(0);
    }
    QDBusConnection::disconnectFromBus(name);
    return answer;
}

// Asks the reader's session bus for the address of its separate accessibility bus; empty when
// there is no answer.
QString accessibilityBus(const test::ScreenReader& reader)
{
    return askBus(reader.busAddress(), QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
                  QStringLiteral("GetAddress"))
        .toString();
}

// A reader's accessibility bus outlives the reader for a while: one ended on the same display
// leaves the next reader's bus in the reach of a program started then.
TEST(ScreenReader, AnEndedReadersAccessibilityBusLeavesTheNextReadersBusReachable)
{
    if (const QString missing = test::ScreenReader::missing(); !missing.isEmpty())
        GTEST_SKIP() << missing.toStdString();
    // Held by pointer so that it can be ended in the middle of the test while the next reader
    // lives on.
    auto ended = std::make_unique<test::ScreenReader>();
    ASSERT_TRUE(ended->announce());
    const QString endedAddress = accessibilityBus(*ended);
    // Asks the bus for the process behind its own name, which gives the process id of the bus
    // itself. A failed call gives 0, which the check below catches.
    const uint endedBus = askBus(endedAddress, QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                 QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                                 {QStringLiteral("org.freedesktop.DBus")})
                              .toUInt();
    ASSERT_NE(endedBus, 0u) << "no accessibility bus at " << endedAddress.toStdString();
    // Started while the first reader is still alive, so that the two overlap on the display.
    test::ScreenReader next;
    ASSERT_TRUE(next.announce());
    // Read before the first reader ends and used only after its bus is gone, as a program started
    // in between would do.
    const QString nextAddress = accessibilityBus(next);
    ended.reset();
    // The entry in /proc goes when the process does. Without this wait the connection below could
    // succeed merely because the old bus had not ended yet.
    ASSERT_TRUE(test::waitUntil([&] { return !QDir(QStringLiteral("/proc/%1").arg(endedBus)).exists(); }, std::chrono::seconds(60)))
        << "the ended reader's accessibility bus stays";
    const QString name = QStringLiteral("velora.test.next-accessibility-bus");
    {
        const QDBusConnection bus = QDBusConnection::connectToBus(nextAddress, name);
        EXPECT_TRUE(bus.isConnected()) << nextAddress.toStdString() << ": " << bus.lastError().message().toStdString();
    }
    QDBusConnection::disconnectFromBus(name);
}

} // namespace
