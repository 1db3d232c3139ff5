/*
 * Forwards to the shared issue and feedback controllers and keeps no state of its own.
 */
#include "Mivakit.h"

namespace velora {

// Neither pointer is read.
void Mivakit::sendTrackingReport(const void*, const void*) {}

void Mivakit::setupIssuesController(QDIssuesControllerDelegate* delegate, bool reportingUnhandledIssues)
{
    QDIssuesController::shared().setup(delegate, reportingUnhandledIssues);
}

void Mivakit::showFeedbackDialog(QDFeedbackControllerDelegate* delegate, QDFeedbackMode mode)
{
    QDFeedbackController::shared().show(delegate, mode);
}

} // namespace velora
