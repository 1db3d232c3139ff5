#pragma once

#include <QObject>
#include <QPointer>
#include <QUrl>

#include <QDialog>
#include <QPlainTextEdit>
class QLabel;
class QWidget;

namespace velora {

class QDFeedbackController;

enum class QDFeedbackMode { feedback = 0 };

class QDFeedbackControllerDelegate {
public:
    virtual ~QDFeedbackControllerDelegate() = default;
    // The window the feedback dialog belongs to; none shows it on its own.
    virtual QWidget* feedbackController(QDFeedbackController& controller, QDFeedbackMode parentWindowForFeedbackMode) = 0;
};

// The feedback dialog: the user's message and Send, which opens a mail to the feedback address
// (the defaults key "FeedbackAddress", else the built-in one) in the user's mail program. Where
// no mail program opens, the dialog stays with the message, says so and offers it to copy.
class QDFeedbackController : public QObject {
    Q_OBJECT
public:
    static const QString addressKey;
    static const QString defaultAddress;

    // The one dialog of the process, made on first use.
    static QDFeedbackController& shared();

    void show(QDFeedbackControllerDelegate* delegate, QDFeedbackMode mode);
    QDialog* dialog() const { return dialog_; }

    // The message as a mailto link.
    static QUrl mailLink(const QString& address, const QString& message);

private:
    QDFeedbackController() = default;
    void send();
    void copy();
    QString typedMessage() const;

    QPointer<QDialog> dialog_;
    QPointer<QPlainTextEdit> message_;
    QPointer<QLabel> failure_;
};

} // namespace velora
