#pragma once

#include "QDFeedbackController.h"
#include "QDIssuesController.h"

namespace velora {

// The maker's application services: usage report, issue reporter and feedback dialog.
class Mivakit {
public:
    // Nothing is collected or sent.
    static void sendTrackingReport(const void* report, const void* delegate);
    static void setupIssuesController(QDIssuesControllerDelegate* delegate, bool reportingUnhandledIssues);
    static void showFeedbackDialog(QDFeedbackControllerDelegate* delegate, QDFeedbackMode mode);
};

} // namespace velora
