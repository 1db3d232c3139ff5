/*
 * Checks the prompt that asks whether the user likes the app and then leads on to a rating or to
 * feedback. The controller holds the current question, asks its behaviour for the texts and
 * reports states and results to it, and hands the final result to a completion handler. Most tests
 * drive the controller without a window and compare the results and the events recorded by a fake
 * tracker. The last one presents the real sheet, with a virtual clock for delays and animation
 * next to real Qt events for focus and clicks.
 */
#include "Rate/UI/MasOwnRateBehaviour.h"
#include "Rate/UI/MockRater.h"
#include "Rate/UI/OwnRateViewController.h"
#include "UI/MouseTrackingView.h"
#include "animation/Engine.h"
#include "kit/Application.h"
#include "kit/Layer.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"
#include "rx/TestScheduler.h"
#include "support/FakeTrackerService.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace velora;
using namespace std::chrono_literals;
using State = OwnRateState;
using Result = OwnRateResult;

namespace {

// Reduces an event to a name, so that whole sequences can be compared as string lists. An event of
// a kind not listed becomes "other", so an unexpected one still breaks the comparison.
QString kind(const TrackerService::Event& event)
{
    return std::visit(
        [](const auto& e) -> QString {
            using E = std::decay_t<decltype(e)>;
            // The type has its const and reference stripped above; without that, none of these
            // comparisons would match.
            if constexpr (std::is_same_v<E, TrackerService::RateViewIsShown>)
                return "rateViewIsShown";
            else if constexpr (std::is_same_v<E, TrackerService::RateViewIsClosed>)
                return "rateViewIsClosed";
            else if constexpr (std::is_same_v<E, TrackerService::AppRated>)
                return "appRated";
            else if constexpr (std::is_same_v<E, TrackerService::CancelledRateApp>)
                return "cancelledRateApp";
            else if constexpr (std::is_same_v<E, TrackerService::LeftFeedback>)
                return "leftFeedback";
            else if constexpr (std::is_same_v<E, TrackerService::CancelledLeavingFeedback>)
                return "cancelledLeavingFeedback";
            else
                return "other";
        },
        event);
}

// Keeps the order in which the tracker received the events.
QStringList kinds(const test::FakeTrackerService& tracker)
{
    QStringList result;
    for (const auto& event : tracker.events())
        result << kind(event);
    return result;
}

TEST(RatePrompt, AnswersLeadToOneResultAndItsEvent)
{
    enum Answer { yes, no, cancel };
    // A path through the questions: the answers in order, the single result they must give and the
    // event that goes with it.
    struct Case {
        std::vector<Answer> answers;
        Result result;
        QString event;
    };
    const Case cases[] = {
        {{yes, yes}, Result::optedInRate, "appRated"},
        {{no, yes}, Result::optedInFeedback, "leftFeedback"},
        {{no, no}, Result::optedOutFeedback, "cancelledLeavingFeedback"},
        {{yes, no}, Result::optedOutRate, "cancelledRateApp"},
        {{cancel}, Result::optedOutEverything, "rateViewIsClosed"},
        // Hidden on the second question, but reached anyway.
        {{no, cancel}, Result::optedOutEverything, "rateViewIsClosed"},
        {{yes, cancel}, Result::optedOutEverything, "rateViewIsClosed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event.toStdString());
        auto tracker = std::make_shared<test::FakeTrackerService>();
        // A new controller and tracker for each case, since the controller keeps its question and
        // the tracker its events.
        OwnRateViewController controller;
        std::vector<Result> results;
        // Setting the behaviour reports the current question at once. That is where
        // "rateViewIsShown" comes from, before any answer is given.
        controller.setBehaviour(std::make_shared<MasOwnRateBehaviour>(tracker));
        controller.setCompletionHandler([&](Result r) { results.push_back(r); });
        EXPECT_EQ(kinds(*tracker), QStringList{"rateViewIsShown"});
        // For {no, yes}, the first answer moves on from the like question to the feedback
        // question, and the second ends with optedInFeedback. A cancel ends the prompt at either
        // question.
        for (Answer answer : c.answers) {
            if (answer == yes)
                controller.replyPositive();
            else if (answer == no)
                controller.replyNegative();
            else
                controller.replyCancel();
        }
        // The handler must run once for a whole path, so an answer that just leads to the next
        // question gives no result.
        EXPECT_EQ(results, std::vector<Result>{c.result});
        // The second question adds no event of its own: even two answers leave just the opening
        // event and the final one.
        EXPECT_EQ(kinds(*tracker), (QStringList{"rateViewIsShown", c.event}));
        // Once only: a further answer reports again but calls nobody.
        controller.replyCancel();
        EXPECT_EQ(results.size(), 1u);
    }
}

TEST(RatePrompt, TextsEmojiAndCancelFollowTheQuestion)
{
    auto behaviour = std::make_shared<MasOwnRateBehaviour>(std::make_shared<test::FakeTrackerService>());
    struct Case {
        State state;
        // These characters lie above 0xFFFF and take two QChar units, so the code point is kept
        // whole and converted with fromUcs4.
        char32_t emoji;
        QString question, positive, negative;
        // Cancel is offered on the first question alone; the two that follow hide it.
        bool cancelHidden;
    };
    const Case cases[] = {
        {State::likeQuestion, 0x1F596, "Do you like using Velora?", "Yes, I Like It!", "Not Really", false},
        {State::feedbackQuestion, 0x1F631, "Tell us what you think we could do better.", "OK", "No, thanks.", true},
        {State::rateQuestion, 0x1F389, "What about a rating on the App Store?", "OK, sure!", "No, thanks.", true},
    };
    OwnRateViewController controller;
    controller.setBehaviour(behaviour);
    for (const Case& c : cases) {
        // Jumps straight to the question, without going through the answers that lead there.
        controller.setState(c.state);
        EXPECT_EQ(controller.emojiString(), QString::fromUcs4(&c.emoji, 1));
        EXPECT_EQ(controller.questionString(), c.question);
        EXPECT_EQ(controller.positiveAnswerString(), c.positive);
        EXPECT_EQ(controller.negativeAnswerString(), c.negative);
        EXPECT_EQ(controller.cancelButtonHidden(), c.cancelHidden);
        EXPECT_TRUE(controller.shouldShowEmoji());
    }
    // Stored numbers are converted with a range check: 2 is the last state, so 3 gives no value,
    // and neither does a negative result.
    EXPECT_EQ(ownRateStateFromRaw(2), State::rateQuestion);
    EXPECT_EQ(ownRateStateFromRaw(3), std::nullopt);
    EXPECT_EQ(ownRateResultFromRaw(4), Result::optedOutEverything);
    EXPECT_EQ(ownRateResultFromRaw(-1), std::nullopt);
}

// Records what the controller reports and what it held at that moment.
struct RecordingBehaviour final : OwnRateBehaviour {
    // Not owned, and it has to be set before the behaviour is handed to the controller, because
    // the report that follows reads through it.
    OwnRateViewController* controller = nullptr;
    QStringList calls;
    void track(State state) override
    {
        // Notes the reported state next to the one the controller still holds, which reveals
        // whether the report comes before or after the change.
        calls << QStringLiteral("state %1 while %2").arg(int(state)).arg(int(controller->state()));
    }
    void track(Result result) override { calls << QStringLiteral("result %1").arg(int(result)); }
    QString emoji(State) const override { return "e"; }
    QString question(State) const override { return "q"; }
    QString negativeAnswer(State) const override { return "n"; }
    QString positiveAnswer(State) const override { return "p"; }
};

TEST(RatePrompt, SettersReportFirstAndNotifyAndNoBehaviourShowsNothing)
{
    // Starts without a behaviour: the texts are empty and cancel stays visible, yet the answers
    // below still move through the questions and reach the handler.
    OwnRateViewController controller;
    QSignalSpy changes(&controller, &OwnRateViewController::derivedValuesChanged);
    EXPECT_EQ(controller.questionString(), "");
    EXPECT_EQ(controller.emojiString(), "");
    EXPECT_FALSE(controller.cancelButtonHidden());
    std::optional<Result> result;
    controller.setCompletionHandler([&](Result r) { result = r; });
    // A no to the first question leads to the feedback question; the yes after it ends the prompt.
    controller.replyNegative();
    EXPECT_EQ(controller.state(), State::feedbackQuestion);
    controller.replyPositive();
    EXPECT_EQ(result, Result::optedInFeedback);

    auto behaviour = std::make_shared<RecordingBehaviour>();
    behaviour->controller = &controller;
    controller.setBehaviour(behaviour);
    controller.setState(State::rateQuestion);
    // State 1 is reported when the behaviour is set, while it is already current. State 2 is
    // reported while the controller still holds 1, so the report comes before the change.
    EXPECT_EQ(behaviour->calls, (QStringList{"state 1 while 1", "state 2 while 1"}));
    // The three changes are the step to the feedback question, the new behaviour and the step to
    // the rate question. The final answer adds none.
    EXPECT_EQ(changes.count(), 3);
}

TEST(RatePrompt, TheContainersRaterNeverAsks)
{
    // Asking this rater to prompt or to rate must leave the application without any window.
    MockRater rater;
    EXPECT_FALSE(rater.canBeRated());
    rater.rateOnMAS();
    rater.promptIfAllCriteriaMet();
    EXPECT_TRUE(kit::Application::shared().windows().isEmpty());
}

TEST(RatePrompt, TheSheetWaitsForAMainWindowThenShowsFocusedAndShakesPerEntry)
{
    auto scheduler = rx::TestScheduler::create();
    // Active before the prompt is presented, so its waiting runs on the virtual clock.
    const rx::TestSchedulerScope scope(scheduler);
    auto tracker = std::make_shared<test::FakeTrackerService>();
    std::vector<Result> results;
    OwnRateViewController::presentRateViewController(std::make_shared<MasOwnRateBehaviour>(tracker),
                                                     [&](Result r) { results.push_back(r); });
    // Two virtual seconds pass without a main window, and no sheet may appear in that time.
    scheduler->advanceBy(2s);
    ASSERT_EQ(kit::Application::shared().windows().size(), 0);

    {
        // Lives in an inner block, so the window is gone before the final results are compared.
        kit::Window main(QRect(100, 100, 700, 500));
        main.setContentViewController(std::make_shared<kit::ViewController>());
        main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
        // Brackets the delay to the millisecond: after 499 ms there is no sheet, and after 499 + 1
        // = 500 ms there is one.
        scheduler->advanceBy(499ms);
        EXPECT_TRUE(main.childWindows().isEmpty());
        EXPECT_EQ(kit::Application::shared().windows().size(), 1);
        scheduler->advanceBy(1ms);
        // The virtual clock does not deliver Qt's own events, so those that are pending get
        // processed here before windows and focus are checked.
        QCoreApplication::processEvents();
        const auto windows = kit::Application::shared().windows();
        ASSERT_EQ(windows.size(), 2);
        // The order of the window list is not relied on: the sheet is whichever of the two is not
        // the main window.
        kit::Window* sheet = windows[0] == &main ? windows[1] : windows[0];
        EXPECT_EQ(sheet->parentWidget(), &main);
        EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
        auto controller = std::dynamic_pointer_cast<OwnRateViewController>(sheet->contentViewController());
        ASSERT_TRUE(controller);
        EXPECT_EQ(QApplication::focusWidget(), controller->positiveAnswerButton.data());
        EXPECT_EQ(controller->questionTextField->font().pixelSize(), 21);
        EXPECT_EQ(controller->positiveAnswerButton->text(), "Yes, I Like It!");

        // The event is handed to the view directly, so the real pointer's position plays no part.
        kit::Event entered;
        entered.type = kit::Event::MouseEntered;
        controller->mouseTrackingView->mouseEntered(entered);
        const kit::Layer* layer = kit::Layer::of(*controller->emojiTextField);
        ASSERT_TRUE(layer);
        EXPECT_EQ(animation::animationKeys(*layer), QStringList{"wobble"});
        // Samples the wobble while it is under way, when the rotation must not be 0. Two seconds
        // later the animation must have removed itself.
        scheduler->advanceBy(350ms);
        EXPECT_NE(layer->rotation(), 0);
        scheduler->advanceBy(2s);
        EXPECT_TRUE(animation::animationKeys(*layer).isEmpty());

        // The first no moves on to the feedback question and hides cancel; the second, on the same
        // button, ends the prompt and closes the sheet.
        QTest::mouseClick(controller->negativeAnswerButton, Qt::LeftButton);
        EXPECT_TRUE(controller->cancelButton->isHidden());
        EXPECT_EQ(controller->questionTextField->text(), "Tell us what you think we could do better.");
        // Becomes null by itself when the sheet is destroyed, so it can be checked after the raw
        // pointer is no longer valid.
        QPointer<kit::Window> gone(sheet);
        QTest::mouseClick(controller->negativeAnswerButton, Qt::LeftButton);
        // Drops the test's own hold on the controller before the deferred deletion of the sheet is
        // carried out.
        controller.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(gone.isNull());
    }
    // The clicks on the real buttons must give the same single result and the same events as the
    // path {no, no} in the first test.
    EXPECT_EQ(results, std::vector<Result>{Result::optedOutFeedback});
    EXPECT_EQ(kinds(*tracker), (QStringList{"rateViewIsShown", "cancelledLeavingFeedback"}));
}

} // namespace
