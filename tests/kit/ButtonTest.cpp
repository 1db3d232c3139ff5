/*
 * Checks how a Button changes state, when it sends its action, and what its observable streams
 * deliver. Most tests use a fixture whose buttons share one parent and send the same action to one
 * recorder, which notes the sender's tag, so the list of tags shows who sent and how often. A
 * recurring rule is that a state set by code changes the button but sends nothing, while a user's
 * click or key press does both. Mouse and key tests show the window before they act.
 */
#include "kit/Button.h"
#include "kit/Window.h"
#include "rx/DisposeBag.h"
#include "rx/operators/Subscribe.h"

#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velora;
using namespace velora::kit;

namespace {

// A target that records who sent its action.
class Recorder : public QObject {
    Q_OBJECT
public:
    QList<int> tags;
    // Works only with a Button as the sender, since the tag is read from the cast sender without a
    // check.
    Q_INVOKABLE void select(QObject* sender) { tags << qobject_cast<Button*>(sender)->tag(); }
};

struct ButtonWindow : ::testing::Test {
    Window window{QRect(0, 0, 300, 200)};
    QWidget* content = new QWidget;
    QVBoxLayout* layout = new QVBoxLayout(content);
    Recorder recorder;

    ButtonWindow() { window.setContentView(content); }
    // Creates the button as a child of content, which puts all radios made here into one group.
    // Tests that compare senders give each button its own tag.
    Button* add(Button::Type type, int tag = 0, const QString& title = QStringLiteral("Choice"))
    {
        auto* button = new Button(type, title, content);
        button->setTag(tag);
        button->setTarget(&recorder);
        button->setAction("select");
        layout->addWidget(button);
        return button;
    }
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
};

TEST_F(ButtonWindow, StatePropertyCarriesTheCurrentStateThenOnlyUserChanges)
{
    Button* box = add(Button::Type::Checkbox);
    box->setState(Button::on);
    show();
    QList<int> seen;
    rx::DisposeBag bag;
    // Subscribing delivers the current state at once, so seen starts with the 1 set above.
    box->stateProperty().asObservable().subscribe([&](int state) { seen << state; }).disposed(bag);

    QTest::mouseClick(box, Qt::LeftButton);
    box->setState(Button::on);   // code: silent
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_Space);

    // Traced: 1 on subscribing, 0 from the first click, nothing from setState, 0 from the second
    // click as the box had been set on again, 1 from Space.
    EXPECT_EQ(seen, (QList<int>{1, 0, 0, 1}));
    EXPECT_EQ(recorder.tags.size(), 3);
}

TEST(Button, ClickMovesTheStateAsTheTypeSays)
{
    struct Case {
        Button::Type type;
        bool allowsMixed;
        int before;
        int after;
    };
    // With mixed allowed, a checkbox goes from off through mixed to on. A radio that is on stays
    // on, and a momentary button keeps its state.
    const Case cases[] = {
        {Button::Type::Momentary, false, Button::off, Button::off},
        {Button::Type::Toggle, false, Button::off, Button::on},
        {Button::Type::Toggle, false, Button::on, Button::off},
        {Button::Type::Checkbox, false, Button::on, Button::off},
        {Button::Type::Checkbox, true, Button::off, Button::mixed},
        {Button::Type::Checkbox, true, Button::mixed, Button::on},
        {Button::Type::Radio, false, Button::on, Button::on},
    };
    for (const Case& c : cases) {
        // A new button for each row, so no state carries over from the row before.
        Button button(c.type);
        button.setAllowsMixedState(c.allowsMixed);
        button.setState(c.before);
        button.performClick();
        EXPECT_EQ(button.state(), c.after) << int(c.type) << " from " << c.before;
    }
    // A mixed state is not taken where it is not allowed; any other value is on or off.
    Button strict(Button::Type::Checkbox);
    strict.setState(Button::mixed);
    EXPECT_EQ(strict.state(), Button::on);
    strict.setState(7);
    EXPECT_EQ(strict.state(), Button::on);
}

TEST_F(ButtonWindow, RadiosOfOneParentAreExclusiveAndSendTheirTag)
{
    Button* same = add(Button::Type::Radio, 0);
    Button* few = add(Button::Type::Radio, 1);
    Button* one = add(Button::Type::Radio, 2);
    // A radio elsewhere is not part of the group.
    Window other{QRect(0, 0, 100, 100)};
    // Made without the common parent and placed in another window; it is set on so that a group
    // reaching too far would switch it off.
    auto* elsewhere = new Button(Button::Type::Radio, QStringLiteral("Other"));
    other.setContentView(elsewhere);
    elsewhere->setState(Button::on);
    show();

    // Set by code, so the recorder stays empty and the click on few leaves exactly one tag.
    same->setState(Button::on);
    QTest::mouseClick(few, Qt::LeftButton);
    EXPECT_EQ(recorder.tags, QList<int>{1});
    EXPECT_EQ(same->state(), Button::off);
    EXPECT_EQ(few->state(), Button::on);

    one->setState(Button::on);   // by code: exclusive too, but sends nothing
    EXPECT_EQ(few->state(), Button::off);
    EXPECT_EQ(recorder.tags, QList<int>{1});
    EXPECT_EQ(elsewhere->state(), Button::on);
}

TEST_F(ButtonWindow, AButtonSendingOnMouseDownActsOnThePressAlone)
{
    Button* share = add(Button::Type::Momentary, 7);
    Button* plain = add(Button::Type::Momentary, 8);
    // The call returns the mask it replaces, which shows that a button acts on the release unless
    // told otherwise.
    EXPECT_EQ(share->sendActionOn(Event::Types(2)), Event::Types(Event::LeftMouseUp));
    show();

    QTest::mousePress(share, Qt::LeftButton);
    EXPECT_EQ(recorder.tags, QList<int>{7});
    QTest::mouseRelease(share, Qt::LeftButton);
    // The release adds no second tag: the action moved to the press and is not sent twice.
    EXPECT_EQ(recorder.tags, QList<int>{7});

    // The untouched button serves as the contrast, sending nothing until its release.
    QTest::mousePress(plain, Qt::LeftButton);
    EXPECT_EQ(recorder.tags, QList<int>{7});
    QTest::mouseRelease(plain, Qt::LeftButton);
    EXPECT_EQ(recorder.tags, (QList<int>{7, 8}));
}

TEST_F(ButtonWindow, AnAmpersandInATitleIsTextNotAShortcut)
{
    // Qt reads an ampersand in a button's text as the mark of a shortcut, so this title, passed on
    // as it is, would claim Alt+R and lose the character on screen.
    Button* button = add(Button::Type::Momentary, 3, QStringLiteral("Rock&Roll"));
    show();
    EXPECT_EQ(button->title(), QStringLiteral("Rock&Roll"));
    EXPECT_TRUE(button->shortcut().isEmpty());
}

TEST(Button, ControlEventsCompleteWhenTheButtonGoes)
{
    // On the heap, so that the test can delete it while the subscription is still held by the bag:
    // the completion must come from the button's end, not from disposal.
    auto* button = new Button;
    int events = 0;
    bool completed = false;
    rx::DisposeBag bag;
    button->controlEvent().subscribe([&](rx::Unit) { ++events; }, [](std::exception_ptr) {}, [&] { completed = true; }).disposed(bag);
    button->performClick();
    delete button;
    EXPECT_EQ(events, 1);
    EXPECT_TRUE(completed);
}

} // namespace

#include "ButtonTest.moc"
