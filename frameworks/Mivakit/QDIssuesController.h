#pragma once

#include "QDIssue.h"

namespace velora {

class QDIssuesController;

class QDIssuesControllerDelegate {
public:
    virtual ~QDIssuesControllerDelegate() = default;
    // Whether the issue is reported.
    virtual bool controller(QDIssuesController& controller, const QDIssue& shouldReportIssue) = 0;
};

// Collects the issues of the program: a fatal signal, fatal() included, leaves a marker that is
// offered to the delegate at the next start.
class QDIssuesController {
public:
    static QDIssuesController& shared();

    // Installs the signal handlers once, then offers the marker an earlier run left, if any.
    // Not owned: the delegate lives as long as the program.
    void setup(QDIssuesControllerDelegate* delegate, bool reportingUnhandledIssues);
    QDIssuesControllerDelegate* delegate() const { return delegate_; }

    // Where a failing run leaves its marker: $XDG_STATE_HOME/Velora/issue-marker.
    static QString markerPath();

private:
    QDIssuesController() = default;
    void offerMarker();

    QDIssuesControllerDelegate* delegate_ = nullptr;
    bool handlersInstalled_ = false;
};

} // namespace velora
