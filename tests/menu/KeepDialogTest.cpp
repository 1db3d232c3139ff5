/*
 * Shows the question asked when the window is closed and answers it by button, key or window
 * close. Each answer is judged by three things: the stored preference, the steps back asked of the
 * router, and a log of what was called. Hearing the quit writes down the first two as they stand
 * at that moment, which is how the order of steps is tested. Without a tray the dialog takes
 * another form, with its own buttons and no stored answer.
 */
#include "Application/VeloraApplication.h"
#include "Menu/AskToKeepMenuAppViewController.h"
#include "Menu/AskToKeepMenuAppViewModel.h"
#include "Preferences/UserDefaults.h"
#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "kit/Window.h"
#include "rx/Rx.h"
#include "support/FakeRouter.h"
#include "support/TestSupport.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QCloseEvent>
#include <QLabel>
#include <QMap>
#include <QProxyStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <gtest/gtest.h>

namespace velora {

namespace {

// Whether a tray host shows the item while the question is made, then as before.
struct TrayShown {
    // The value belongs to the application, which all tests share, so the destructor sets it to
    // true again for the next one.
    explicit TrayShown(bool shown) { VeloraApplication::instance().trayShown.accept(shown); }
    ~TrayShown() { VeloraApplication::instance().trayShown.accept(true); }
};

struct DialogFixture {
    explicit DialogFixture(bool trayShown = true) : tray(trayShown) { show(); }

    // The first member, so the tray's state is set before the view model and the controller are
    // made, and is restored last.
    TrayShown tray;
    test::TemporaryXdgDirs dirs;
    // The file lies in a temporary directory and the secrets in memory, so each fixture starts
    // with no answer stored.
    std::shared_ptr<UserDefaults> preferences = UserDefaults::create(
        std::make_shared<DefaultsStore>(dirs.root() + QStringLiteral("/defaults.json")), std::make_shared<MemorySecretStore>());
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<test::FakeRouter> router = std::make_shared<test::FakeRouter>();
    // Ending the program is replaced by a line in the log; otherwise the test itself would end.
    std::shared_ptr<AskToKeepMenuAppViewController> controller = std::make_shared<AskToKeepMenuAppViewController>(
        std::make_shared<AskToKeepMenuAppViewModel>(AskToKeepMenuAppViewModel::Services{
            preferences, router, [log = log] { log->append(QStringLiteral("terminate")); }}));
    kit::Window window{QRect(0, 0, 420, 300)};
    // The last member, so the subscription to the application's subject ends before anything that
    // its handler reads is gone.
    rx::DisposeBag bag;

    void show()
    {
        window.setContentViewController(controller);
        window.show();
        // Notes the answer and the steps back at the moment the quit is heard: "quit:false back:0"
        // means that false was already stored and no step back taken yet.
        VeloraApplication::instance().terminationSubject.asObservable()
            .subscribe([this](VeloraApplication::Sender) {
                const auto stored = preferences->closeMenuApp();
                log->append((stored ? (*stored ? QStringLiteral("quit:true") : QStringLiteral("quit:false"))
                                    : QStringLiteral("quit:unset"))
                            + QStringLiteral(" back:%1").arg(router->backSteps));
            })
            .disposed(bag);
    }
    // Works on the name alone and does not check the result, so the button must exist in the form
    // of the dialog being shown.
    void click(const char* name) { controller->view()->findChild<QAbstractButton*>(QLatin1String(name))->click(); }
    kit::Window* dialog() const { return controller->view()->findChild<kit::Window*>(QStringLiteral("keepDialog")); }
    // Every line the dialog shows.
    QString said() const
    {
        QStringList lines;
        for (const QLabel* label : dialog()->findChildren<QLabel*>())
            lines << label->text();
        return lines.join(QLatin1Char(' '));
    }
};

// Notes how each push button was last asked to be drawn.
class RecordingStyle final : public QProxyStyle {
public:
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The option is copied because it lives only as long as the drawing call; a later drawing
        // of the same button replaces it.
        if (element == CE_PushButton)
            if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option))
                drawn[widget] = *button;
        QProxyStyle::drawControl(element, option, painter, widget);
    }
    // Mutable because Qt's drawControl is const, yet has to write here.
    mutable QMap<const QWidget*, QStyleOptionButton> drawn;
};

} // namespace

TEST(KeepDialog, KeepingStoresTheAnswerBeforeTheQuitIsHeardThenGoesBack)
{
    DialogFixture f;
    f.click("acceptButton");
    // One entry, and still no step back in it: the answer was stored first, and the step counted
    // below came after.
    EXPECT_EQ(*f.log, QStringList{QStringLiteral("quit:false back:0")});
    EXPECT_EQ(f.router->backSteps, 1);
    EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(false));
}

TEST(KeepDialog, QuittingStoresTheAnswerAndEndsTheProgram)
{
    DialogFixture f;
    f.click("declineButton");
    // Quitting goes through the terminate service alone, so no "quit:" entry may stand beside it.
    EXPECT_EQ(*f.log, QStringList{QStringLiteral("terminate")});
    EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(true));
}

// The question's expected answer is to keep running: Return and the keypad's Enter give it, as
// pressed where the keyboard is when the dialog comes, and nothing quits.
TEST(KeepDialog, EnterKeepsRunning)
{
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key == Qt::Key_Return ? "Return" : "Enter");
        DialogFixture f;
        auto* dialog = f.controller->view()->findChild<kit::Window*>(QStringLiteral("keepDialog"));
        ASSERT_NE(dialog, nullptr);
        // Focus may come only some time after the window is shown, and the key has to go to
        // whatever holds it.
        ASSERT_TRUE(test::waitUntil([&] { return dialog->focusWidget() != nullptr; }));
        // Qt marks keys of the number pad with this modifier, so Enter is sent as the real key
        // would be.
        QTest::keyClick(dialog->focusWidget(), key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        EXPECT_EQ(*f.log, QStringList{QStringLiteral("quit:false back:0")});
        EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(false));
    }
}

// Escape and the dialog's close button (the window manager's close) cancel the question: one step
// back, nothing stored, nothing ended.
TEST(KeepDialog, EscapeAndTheCloseButtonCancelIt)
{
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "the close button");
        DialogFixture f;
        auto* dialog = f.controller->view()->findChild<kit::Window*>(QStringLiteral("keepDialog"));
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->windowFlags() & Qt::WindowCloseButtonHint);
        if (escape) {
            // The dialog itself takes the key if nothing in it has the focus yet.
            QTest::keyClick(dialog->focusWidget() ? dialog->focusWidget() : dialog, Qt::Key_Escape);
        } else {
            QCloseEvent close;
            // Makes the event look as if it came from the window system. It goes through notify
            // because sendEvent would clear the mark again.
            QSpontaneKeyEvent::setSpontaneous(&close);
            QCoreApplication::instance()->notify(dialog, &close);
        }
        EXPECT_TRUE(f.log->isEmpty());
        EXPECT_EQ(f.router->backSteps, 1);
        // No answer at all, which is not the same as a stored false.
        EXPECT_EQ(f.preferences->closeMenuApp(), std::nullopt);
    }
}

// A fixed-size question: the window manager offers it no maximise. The default answer is drawn
// as the default and, holding the focus, with the focus shown; the other answer as neither.
TEST(KeepDialog, IsAFixedSizeDialogWhoseDefaultAnswerShowsAsDefaultAndFocused)
{
    // Declared before the fixture, so it outlives the buttons that use it; setStyle does not take
    // ownership.
    RecordingStyle style;
    DialogFixture f;
    auto* dialog = f.controller->view()->findChild<kit::Window*>(QStringLiteral("keepDialog"));
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(dialog->isVisible());
    // Equal smallest and largest sizes are what make the window fixed.
    EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
    EXPECT_EQ(dialog->size(), dialog->minimumSize());
    EXPECT_FALSE(dialog->windowFlags() & Qt::WindowMaximizeButtonHint);

    auto* accept = dialog->findChild<QAbstractButton*>(QStringLiteral("acceptButton"));
    auto* decline = dialog->findChild<QAbstractButton*>(QStringLiteral("declineButton"));
    ASSERT_TRUE(accept && decline);
    // A button is drawn with the focus only while it has it, so the drawing must wait for this.
    ASSERT_TRUE(test::waitUntil([&] { return accept->hasFocus(); }));
    for (QAbstractButton* button : {accept, decline}) {
        button->setStyle(&style);
        // Grabbing draws the button at once through the recording style; the picture itself is not
        // needed.
        button->grab();
    }
    // Reading a missing key below would add an empty option to the map and quietly count as
    // neither default nor focused.
    ASSERT_TRUE(style.drawn.contains(accept) && style.drawn.contains(decline));
    const auto looksDefault = [&](QWidget* button) {
        return bool(style.drawn[button].features & QStyleOptionButton::DefaultButton);
    };
    const auto showsFocus = [&](QWidget* button) {
        const QStyle::State state = style.drawn[button].state;
        // Both flags are needed: one says that the button has the focus, the other that the focus
        // is to be made visible.
        return (state & QStyle::State_HasFocus) && (state & QStyle::State_KeyboardFocusChange);
    };
    EXPECT_TRUE(looksDefault(accept));
    EXPECT_TRUE(showsFocus(accept));
    EXPECT_FALSE(looksDefault(decline));
    EXPECT_FALSE(showsFocus(decline));
    // Back to the application's style before the recording one goes out of scope.
    for (QAbstractButton* button : {accept, decline})
        button->setStyle(nullptr);
}

// The question is an alert, read by what it asks.
TEST(KeepDialog, IsReadAsAnAlertByItsQuestion)
{
    DialogFixture f;
    auto* dialog = f.controller->view()->findChild<kit::Window*>(QStringLiteral("keepDialog"));
    ASSERT_NE(dialog, nullptr);
    // Asks as a screen reader would, so role and name are those a user hears.
    QAccessibleInterface* read = QAccessible::queryAccessibleInterface(dialog);
    EXPECT_EQ(read->role(), QAccessible::AlertMessage);
    EXPECT_EQ(read->text(QAccessible::Name), QStringLiteral("Keep Velora running in the tray?"));
}

// Where no tray host shows the item, a close cannot keep the program running: the dialog says
// that quitting ends Velora and the Roll, and asks nothing of the tray. Return quits (the close
// asked for it), Escape and Cancel keep the window; neither stores an answer to the tray question.
TEST(KeepDialog, WithoutATrayItSaysTheCloseEndsTheProgramAndTheRollAndStoresNothing)
{
    enum class Way { Return, QuitButton, Escape, CancelButton };
    for (const Way way : {Way::Return, Way::QuitButton, Way::Escape, Way::CancelButton}) {
        SCOPED_TRACE(int(way));
        DialogFixture f(false);
        // Set once the dialog is up, and to false, so that a quit storing true, as the tray's
        // question does, would be noticed.
        f.preferences->setCloseMenuApp(false);
        ASSERT_NE(f.dialog(), nullptr);
        const QString said = f.said();
        EXPECT_TRUE(said.contains(QStringLiteral("quits Velora")) && said.contains(QStringLiteral("stops the Roll")))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("Keep Velora running"))) << said.toStdString();
        // The tray's form has this button, so finding it would mean the wrong form is shown.
        EXPECT_EQ(f.dialog()->findChild<QAbstractButton*>(QStringLiteral("acceptButton")), nullptr)
            << "no Keep Running without a tray";
        auto* quit = f.dialog()->findChild<QAbstractButton*>(QStringLiteral("quitButton"));
        ASSERT_NE(quit, nullptr);
        EXPECT_EQ(quit->text(), QStringLiteral("Quit Velora"));
        // Here the focus starts on quitting, where with a tray it starts on keeping; the keys
        // below depend on it.
        ASSERT_TRUE(test::waitUntil([&] { return f.dialog()->focusWidget() == quit; }));
        switch (way) {
        case Way::Return:
            QTest::keyClick(quit, Qt::Key_Return);
            break;
        case Way::QuitButton:
            f.click("quitButton");
            break;
        case Way::Escape:
            QTest::keyClick(quit, Qt::Key_Escape);
            break;
        case Way::CancelButton:
            f.click("cancelButton");
            break;
        }
        const bool quits = way == Way::Return || way == Way::QuitButton;
        EXPECT_EQ(*f.log, quits ? QStringList{QStringLiteral("terminate")} : QStringList{});
        // Quitting takes no step back and cancelling takes exactly one, so the two outcomes cannot
        // be mixed up.
        EXPECT_EQ(f.router->backSteps, quits ? 0 : 1);
        EXPECT_EQ(f.preferences->closeMenuApp(), std::optional<bool>(false)) << "the tray answer is kept";
    }
}

} // namespace velora
