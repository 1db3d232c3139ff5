#include "QDFeedbackController.h"

#include "foundation/DefaultsStore.h"
#include "kit/Workspace.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

const QString QDFeedbackController::addressKey = QStringLiteral("FeedbackAddress");
const QString QDFeedbackController::defaultAddress = QStringLiteral("feedback@velora.example");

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
    return QUrl(QStringLiteral("mailto:") + encoded(address, "@") + QStringLiteral("?subject=")
                    + encoded(QStringLiteral("Velora feedback")) + QStringLiteral("&body=") + encoded(message),
                QUrl::StrictMode);
}

void QDFeedbackController::show(QDFeedbackControllerDelegate* delegate, QDFeedbackMode mode)
{
    QWidget* parent = delegate ? delegate->feedbackController(*this, mode) : nullptr;
    if (!dialog_) {
        auto* dialog = new QDialog(parent);
        dialog->setObjectName(QStringLiteral("feedbackDialog"));
        dialog->setWindowTitle(QObject::tr("Send Feedback"));
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto* layout = new QVBoxLayout(dialog);
        layout->addWidget(new QLabel(QObject::tr("Tell us what you think of Velora:"), dialog));
        auto* message = new QPlainTextEdit(dialog);
        message->setObjectName(QStringLiteral("feedbackMessage"));
        layout->addWidget(message);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel, dialog);
        auto* sendButton = buttons->addButton(QObject::tr("Send"), QDialogButtonBox::AcceptRole);
        sendButton->setObjectName(QStringLiteral("feedbackSend"));
        layout->addWidget(buttons);
        connect(buttons, &QDialogButtonBox::accepted, this, &QDFeedbackController::send);
        connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
        dialog->resize(420, 260);
        dialog_ = dialog;
        message_ = message;
    }
    dialog_->show();
    dialog_->raise();
    dialog_->activateWindow();
}

void QDFeedbackController::send()
{
    const auto address = DefaultsStore::standard()->value<QString>(addressKey).value_or(defaultAddress);
    kit::Workspace::shared().open(mailLink(address, message_ ? message_->toPlainText() : QString()));
    if (dialog_)
        dialog_->accept();
}

} // namespace velora
