#pragma once

#include "Rate/UI/OwnRateResult.h"
#include "kit/ViewController.h"

#include <QPointer>
#include <functional>
#include <memory>

class QLabel;
class QPushButton;

namespace velora {

class MouseTrackingView;
class OwnRateBehaviour;

// The rating sheet: up to two questions, then one result for the caller.
class OwnRateViewController : public kit::ViewController {
    Q_OBJECT
public:
    using State = OwnRateState;
    using CompletionHandler = std::function<void(OwnRateResult)>;

    static const QString storyboardName;

    OwnRateViewController();
    ~OwnRateViewController() override;

    // Registers the storyboard's scene; idempotent.
    static void registerStoryboard();
    // A sheet from the storyboard over the main window's content controller; while there is none
    // it tries again every half second, for as long as it takes.
    static void presentRateViewController(std::shared_ptr<OwnRateBehaviour> behaviour, CompletionHandler completionHandler);

    // Called once, when the sheet ends.
    void setCompletionHandler(CompletionHandler handler) { completionHandler_ = std::move(handler); }

    // Both setters report to the behaviour before storing, then announce `derivedValuesChanged`.
    State state() const { return state_; }
    void setState(State state);
    const std::shared_ptr<OwnRateBehaviour>& behaviour() const { return behaviour_; }
    void setBehaviour(std::shared_ptr<OwnRateBehaviour> behaviour);

    QString emojiString() const;
    QString questionString() const;
    QString negativeAnswerString() const;
    QString positiveAnswerString() const;
    bool cancelButtonHidden() const;
    bool shouldShowEmoji() const { return true; }

    Q_INVOKABLE void replyPositive(QObject* sender = nullptr);
    Q_INVOKABLE void replyNegative(QObject* sender = nullptr);
    Q_INVOKABLE void replyCancel(QObject* sender = nullptr);

    // Outlets, filled by the storyboard.
    QPointer<QPushButton> negativeAnswerButton;
    QPointer<QPushButton> positiveAnswerButton;
    QPointer<QPushButton> cancelButton;
    QPointer<QLabel> questionTextField;
    QPointer<QLabel> emojiTextField;
    QPointer<MouseTrackingView> mouseTrackingView;

signals:
    // The five texts and flags that follow the state and the behaviour.
    void derivedValuesChanged();

protected:
    void viewDidLoad() override;
    void viewWillAppear() override;

private:
    void finish(OwnRateResult result);

    CompletionHandler completionHandler_;
    std::shared_ptr<OwnRateBehaviour> behaviour_;
    State state_ = State::likeQuestion;
};

} // namespace velora
