/*
 * Runs the rating sheet as a small state machine over three questions. presentRateViewController
 * creates the controller, gives it the behaviour and the completion handler, and shows it over the
 * main window once there is one. Button clicks reach the reply methods, which either move state_
 * to a follow-up question or call finish with a result. The controller keeps no texts: a change of
 * state or behaviour emits derivedValuesChanged, and the handler bound in viewDidLoad reads them
 * again from the behaviour. finish reports the result, hands it to the completion handler and
 * closes the sheet.
 */
#include "OwnRateViewController.h"

#include "Rate/UI/OwnRateBehaviour.h"
#include "UI/LayerShaking.h"
#include "UI/MouseTrackingView.h"
#include "kit/Application.h"
#include "kit/Layer.h"
#include "kit/Nib.h"
#include "kit/Window.h"
#include "rx/Schedulers.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

using namespace std::chrono_literals;

namespace velora {

namespace {

// Draws its text turned by its layer, so a shake shows.
class EmojiLabel final : public QLabel {
public:
    explicit EmojiLabel(QWidget* parent) : QLabel(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const kit::Layer* layer = kit::Layer::of(*this);
        // Without a layer there is no transform to show, and the label paints as usual.
        if (!layer) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        // Moving the origin to the centre and back makes the text turn about its middle, not its
        // top-left corner. The `true` combines the layer's transform with the translation; without
        // it the translation would be lost.
        painter.translate(rect().center());
        painter.setTransform(layer->transform(), true);
        painter.translate(-rect().center());
        painter.setFont(font());
        painter.drawText(rect(), int(alignment()), text());
    }
};

// A window-modal sheet over its parent window; it goes when closed.
class RateSheet final : public kit::Window {
public:
    explicit RateSheet(kit::Window& parent)
        : kit::Window(QRect(0, 0, 380, 200), StyleMask(Titled), nullptr, Qt::Dialog)
    {
        // The flags are passed along because setParent with a parent alone would clear them and
        // turn the sheet into a child widget inside the main window.
        setParent(&parent, windowFlags());
        setWindowModality(Qt::WindowModal);
        setAttribute(Qt::WA_DeleteOnClose);
    }
};

// The storyboard's layout: emoji, question, then cancel, negative and positive answers.
QList<QObject*> makeLayout(QObject* owner)
{
    auto* controller = qobject_cast<OwnRateViewController*>(owner);
    auto* view = new MouseTrackingView;
    view->setObjectName(QStringLiteral("OwnRateView"));
    view->setMinimumSize(380, 200);
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(20, 16, 20, 16);
    auto* emoji = new EmojiLabel(view);
    emoji->setObjectName(QStringLiteral("emoji"));
    emoji->setAlignment(Qt::AlignCenter);
    emoji->setMinimumHeight(56);
    QFont emojiFont = emoji->font();
    emojiFont.setPixelSize(40);
    emoji->setFont(emojiFont);
    auto* question = new QLabel(view);
    question->setObjectName(QStringLiteral("question"));
    question->setAlignment(Qt::AlignCenter);
    question->setWordWrap(true);
    column->addWidget(emoji);
    // The stretch gives spare height to the question, whose wrapped text varies in length.
    column->addWidget(question, 1);
    auto* row = new QHBoxLayout;
    auto* cancel = new QPushButton(QObject::tr("Cancel"), view);
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* negative = new QPushButton(view);
    negative->setObjectName(QStringLiteral("negative"));
    auto* positive = new QPushButton(view);
    positive->setObjectName(QStringLiteral("positive"));
    // Makes Enter choose the positive answer.
    positive->setDefault(true);
    row->addWidget(cancel);
    // The stretch holds Cancel at the left, apart from the two answers.
    row->addStretch(1);
    row->addWidget(negative);
    row->addWidget(positive);
    column->addLayout(row);
    // For an owner of another class, or none, the view is returned without any buttons connected.
    if (!controller)
        return {view};
    controller->setView(view);
    controller->mouseTrackingView = view;
    controller->emojiTextField = emoji;
    controller->questionTextField = question;
    controller->negativeAnswerButton = negative;
    controller->positiveAnswerButton = positive;
    controller->cancelButton = cancel;
    // The controller is the context object, so the connections end with it and the bare pointers
    // in the lambdas are not used afterwards. The lambdas also drop the bool of clicked, as the
    // reply methods take a QObject pointer.
    QObject::connect(cancel, &QPushButton::clicked, controller, [controller] { controller->replyCancel(); });
    QObject::connect(negative, &QPushButton::clicked, controller, [controller] { controller->replyNegative(); });
    QObject::connect(positive, &QPushButton::clicked, controller, [controller] { controller->replyPositive(); });
    return {view};
}

// Tries again every half second until the main window exists and has content. The shared pointer
// copied into the scheduled call keeps the controller alive between tries, when no window holds it
// yet.
void present(const std::shared_ptr<OwnRateViewController>& controller)
{
    kit::Window* main = kit::Application::shared().mainWindow();
    if (!main || !main->contentViewController()) {
        rx::Schedulers::main()->scheduleAfter(500ms, [controller] { present(controller); });
        return;
    }
    // No delete is needed: the sheet goes when it is closed, or with the main window as its
    // parent.
    auto* sheet = new RateSheet(*main);
    sheet->setContentViewController(controller);
    const QRect frame = main->frameGeometry();
    // Centred across the main window, 40 pixels below the top of its frame. A frame 1000 wide at x
    // = 100 has its centre at 599, so a sheet 380 wide starts at 599 - 190 = 409.
    sheet->move(frame.center().x() - sheet->width() / 2, frame.top() + 40);
    sheet->makeKeyAndOrderFront();
}

} // namespace

const QString OwnRateViewController::storyboardName = QStringLiteral("OwnRateViewController");

OwnRateViewController::OwnRateViewController() : kit::ViewController(storyboardName)
{
    // A controller made directly, not by presentRateViewController, needs the layout registered as
    // well.
    registerStoryboard();
}

OwnRateViewController::~OwnRateViewController() = default;

void OwnRateViewController::registerStoryboard()
{
    kit::NibRegistry::shared().registerNib(storyboardName, &makeLayout);
    // The factory runs the constructor, which calls this function again, so the same names are
    // registered repeatedly.
    kit::NibRegistry::shared().registerScene(storyboardName, QString(),
                                             [] { return std::make_shared<OwnRateViewController>(); });
}

void OwnRateViewController::presentRateViewController(std::shared_ptr<OwnRateBehaviour> behaviour,
                                                      CompletionHandler completionHandler)
{
    // No controller need exist yet, so its constructor cannot be relied on to have registered the
    // scene.
    registerStoryboard();
    auto controller = std::dynamic_pointer_cast<OwnRateViewController>(
        kit::NibRegistry::shared().instantiateController(storyboardName, QString()));
    if (!controller)
        return;
    // The behaviour is told of the current question here, before the sheet is on screen, even if
    // present still has to wait for the main window.
    controller->setBehaviour(std::move(behaviour));
    controller->setCompletionHandler(std::move(completionHandler));
    present(controller);
}

// The signal comes last, because its listeners read the texts through state_ and would otherwise
// show the previous question.
void OwnRateViewController::setState(State state)
{
    if (behaviour_)
        behaviour_->track(state);
    state_ = state;
    emit derivedValuesChanged();
}

// The new behaviour learns the current question at once. A null one is accepted: the texts then
// become empty.
void OwnRateViewController::setBehaviour(std::shared_ptr<OwnRateBehaviour> behaviour)
{
    if (behaviour)
        behaviour->track(state_);
    behaviour_ = std::move(behaviour);
    emit derivedValuesChanged();
}

QString OwnRateViewController::emojiString() const { return behaviour_ ? behaviour_->emoji(state_) : QString(); }
QString OwnRateViewController::questionString() const { return behaviour_ ? behaviour_->question(state_) : QString(); }
QString OwnRateViewController::negativeAnswerString() const
{
    return behaviour_ ? behaviour_->negativeAnswer(state_) : QString();
}
QString OwnRateViewController::positiveAnswerString() const
{
    return behaviour_ ? behaviour_->positiveAnswer(state_) : QString();
}
bool OwnRateViewController::cancelButtonHidden() const
{
    // Without a behaviour the button stays visible, which leaves a way to close the sheet.
    return behaviour_ && behaviour_->shouldHideCancelButton(state_);
}

// From the first question this leads on to the rating question; on either follow-up it ends the
// sheet. Two positive answers in a row therefore give optedInRate.
void OwnRateViewController::replyPositive(QObject*)
{
    switch (state_) {
    case State::likeQuestion:
        setState(State::rateQuestion);
        break;
    case State::feedbackQuestion:
        finish(OwnRateResult::optedInFeedback);
        break;
    case State::rateQuestion:
        finish(OwnRateResult::optedInRate);
        break;
    }
}

// Mirrors replyPositive, but the first question leads to feedback: two negative answers in a row
// give optedOutFeedback, and a negative then a positive one optedInFeedback.
void OwnRateViewController::replyNegative(QObject*)
{
    switch (state_) {
    case State::likeQuestion:
        setState(State::feedbackQuestion);
        break;
    case State::feedbackQuestion:
        finish(OwnRateResult::optedOutFeedback);
        break;
    case State::rateQuestion:
        finish(OwnRateResult::optedOutRate);
        break;
    }
}

void OwnRateViewController::replyCancel(QObject*)
{
    finish(OwnRateResult::optedOutEverything);
}

void OwnRateViewController::viewDidLoad()
{
    kit::ViewController::viewDidLoad();
    // Each widget is tested by itself, so a layout that lacks one still gets the other texts.
    const auto bind = [this] {
        if (emojiTextField) {
            emojiTextField->setText(emojiString());
            emojiTextField->setVisible(shouldShowEmoji());
        }
        if (questionTextField)
            questionTextField->setText(questionString());
        if (negativeAnswerButton)
            negativeAnswerButton->setText(negativeAnswerString());
        if (positiveAnswerButton)
            positiveAnswerButton->setText(positiveAnswerString());
        if (cancelButton)
            cancelButton->setHidden(cancelButtonHidden());
    };
    // The view is the context object, so the handler is dropped together with the widgets it
    // fills.
    connect(this, &OwnRateViewController::derivedValuesChanged, view(), bind);
    // The behaviour may have been set before the view was loaded, when nobody heard the signal, so
    // the first fill is done by hand.
    bind();
    if (questionTextField) {
        QFont font = questionTextField->font();
        font.setPixelSize(21);
        questionTextField->setFont(font);
    }
    if (mouseTrackingView) {
        // The handler captures the emoji label and not the controller, and checks it again at each
        // entry of the mouse.
        mouseTrackingView->handlers.push_back(std::make_shared<MouseTrackingEventHandler>(
            EventType::mouseEntered, [emoji = emojiTextField](MouseTrackingView&, const kit::Event&) {
                if (!emoji)
                    return;
                kit::Layer& layer = kit::Layer::backing(*emoji);
                // Repaints the label as its layer changes. The mouse may enter many times; the
                // unique connection keeps repaints from multiplying with each entry.
                QObject::connect(&layer, &kit::Layer::changed, emoji, qOverload<>(&QWidget::update), Qt::UniqueConnection);
                applyShaking(layer, 14, 1.6, QStringLiteral("wobble"));
            }));
    }
}

void OwnRateViewController::viewWillAppear()
{
    kit::ViewController::viewWillAppear();
    // Keyboard focus starts on the positive answer, so Space presses it.
    if (positiveAnswerButton && view()->window())
        positiveAnswerButton->setFocus(Qt::OtherFocusReason);
}

void OwnRateViewController::finish(OwnRateResult result)
{
    if (behaviour_)
        behaviour_->track(result);
    // The handler is taken out before it is called, so it runs at most once even if it leads back
    // into finish. The sheet is still open while it runs.
    if (auto handler = std::exchange(completionHandler_, nullptr))
        handler(result);
    // The sheet dismisses itself; a controller shown some other way just stays.
    if (isViewLoaded())
        if (auto* sheet = dynamic_cast<RateSheet*>(view()->window()))
            sheet->close();
}

} // namespace velora
