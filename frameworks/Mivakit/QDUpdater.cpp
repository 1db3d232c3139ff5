/*
 * Keeps at most one message box, building it on a check only when none is open.
 */
#include "QDUpdater.h"

#include <QMessageBox>

namespace velora {

const QString QDUpdater::packageManagerMessage =
    QStringLiteral("Velora is updated with your system's packages. Use your package manager to check for updates.");

QDUpdater::~QDUpdater()
{
    // The box has no parent, so one still open must be deleted here.
    delete message_.data();
}

void QDUpdater::checkForUpdates(QObject*)
{
    if (!message_) {
        message_ = new QMessageBox(QMessageBox::Information, tr("Check for Updates"), tr(packageManagerMessage.toUtf8()),
                                   QMessageBox::Ok);
        message_->setObjectName(QStringLiteral("updatesMessage"));
        // Closing deletes the box and clears the QPointer, so the next check builds a new one.
        message_->setAttribute(Qt::WA_DeleteOnClose);
    }
    message_->show();
    message_->raise();
}

} // namespace velora
