/*
 * Collects feedback in a dialog and hands it to a mail program as a mailto link. show() builds the
 * dialog or brings the open one forward, and Send runs send(), which closes it only if the
 * workspace opened the link. Otherwise a row with the reason and a Copy button appears, and copy()
 * puts the same address, subject and text on the clipboard.
 */
#include "QDFeedbackController.h"

#include "foundation/DefaultsStore.h"
#include "kit/Pasteboard.h"
#include "kit/Workspace.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

const QString QDFeedbackController::addressKey = QStringLiteral("FeedbackAddress");
const QString QDFeedbackController::defaultAddress = QStringLiteral("feedback@velora.example");

namespace {

const QString subject = QStringLiteral("Velora feedback");

// Looked up at each send and each copy, so a changed setting counts even while the dialog is open;
// without a stored value the default applies.
QString feedbackAddress()
{
    return DefaultsStore::standard()->value<QString>(QDFeedbackController::addressKey)
        .value_or(QDFeedbackController::defaultAddress);
}

} // namespace

QDFeedbackController& QDFeedbackController::shared()
{
    static QDFeedbackController controller;
    return controller;
}

QUrl QDFeedbackController::mailLink(const QString& address, const QString& message)
{
    // Each part percent-encoded on its own: no text of the address or the message can end its
    // field or add another (a "?cc=" in the address stays part of the address).
    const auto encoded = [](const QString& text, const QByteArray& keep = {}) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, keep));
    };
    // The message "tea & cake" goes in as "tea%20%26%20cake", so its ampersand cannot start
    // another field. Only the address keeps its @ as it is.
    return QUrl(QStringLiteral("mailto:") + encoded(address, "@") + QStringLiteral("?subject=")
                    + encoded(subject) + QStringLiteral("&body=") + encoded(message),
                QUrl::StrictMode);
}

void QDFeedbackController::show(QDFeedbackControllerDelegate* delegate, QDFeedbackMode mode)
{
    // The delegate is asked on every call, but the parent it returns matters only when a dialog is
    // built.
    QWidget* parent = delegate ? delegate->feedbackController(*this, mode) : nullptr;
    if (!dialog_) {
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("feedbackDialog"));
        dialog->setWindowTitle(QObject::tr("Send Feedback"));
        // Accepting or cancelling deletes the dialog with its children, typed text included, so
        // the next one starts empty. Calling show() while it is open keeps the text.
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        auto* prompt = new QLabel(QObject::tr("Tell us what you think of Velora:"), dialog);
        layout->addWidget(prompt);
        auto* message = new QPlainTextEdit(dialog);
        message->setObjectName(QStringLiteral("feedbackMessage"));
        prompt->setBuddy(message);
        message->setAccessibleName(QObject::tr("Your feedback"));
        layout->addWidget(message);
        // Shown only once no mail program took the message: what happened, and its Copy.
        auto* failureRow = new QWidget(dialog);
        auto* failureLayout = new QHBoxLayout(failureRow);
        failureLayout->setContentsMargins(0, 0, 0, 0);
        auto* failure = new QLabel(failureRow);
        failure->setObjectName(QStringLiteral("feedbackFailure"));
        failure->setWordWrap(true);
        failure->setTextInteractionFlags(Qt::TextSelectableByMouse);
        failureLayout->addWidget(failure, 1);
        auto* copyButton = new QPushButton(QObject::tr("Copy"), failureRow);
        copyButton->setObjectName(QStringLiteral("feedbackCopy"));
        failureLayout->addWidget(copyButton, 0, Qt::AlignTop);
        failureRow->hide();
        layout->addWidget(failureRow);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        auto* sendButton = buttons->addButton(QObject::tr("Send"), QDialogButtonBox::AcceptRole);
        sendButton->setObjectName(QStringLiteral("feedbackSend"));
        layout->addWidget(buttons);
        // Send leads to send() and not straight to accept(): the dialog must stay open until it is
        // known whether a mail program took the link.
        connect(buttons, &QDialogButtonBox::accepted, this, &QDFeedbackController::send);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        connect(copyButton, &QPushButton::clicked, this, &QDFeedbackController::copy);
        dialog->resize(420, 260);
        dialog_ = dialog;
        message_ = message;
        failure_ = failure;
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void QDFeedbackController::send()
{
    const QString address = feedbackAddress();
    if (kit::Workspace::shared().open(mailLink(address, typedMessage()))) {
        if (dialog_)
            dialog_->accept();
        return;
    }
    // Nothing took the mail: the message must not look sent, and stays for the user to send by hand.
    if (failure_) {
        failure_->setText(QObject::tr("No mail program could be opened. Send your message to %1 from the mail you "
                                      "use: Copy puts the address and the message on the clipboard.")
                              .arg(address));
        // The label's parent is the whole row, so the explanation and its Copy button appear
        // together.
        failure_->parentWidget()->show();
    }
}

QString QDFeedbackController::typedMessage() const
{
    return message_ ? message_->toPlainText() : QString();
}

void QDFeedbackController::copy()
{
    kit::Pasteboard& pasteboard = kit::Pasteboard::general();
    pasteboard.clearContents();
    // One arg() call with all three texts fills the places in a single pass: a "%1" typed by the
    // user stays as typed, where chained calls could replace it.
    pasteboard.writeObjects({QVariant(QStringLiteral("To: %1\nSubject: %2\n\n%3")
                                          .arg(feedbackAddress(), subject, typedMessage()))});
}

} // namespace velora
