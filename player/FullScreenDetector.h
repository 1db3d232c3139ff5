#pragma once

#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QObject>
#include <functional>
#include <memory>

namespace velora {

namespace desktop {
class X11Workspaces;
}

// Posts "com.oxlune.Velora.switchedToFullScreenApp" and "com.oxlune.Velora.switchedToRegularSpace"
// (sender: the detector) when a full-screen application comes to the front or goes away: at
// launch and whenever the active window or the workspace changes, on transitions only.
// Main thread.
class FullScreenDetector : public QObject {
public:
    using Probe = std::function<bool()>;

    // On X11: the active window's full-screen state, re-read on its root property changes.
    FullScreenDetector();
    // `probe` tells whether a full-screen application is in front; `checks` asks again.
    FullScreenDetector(Probe probe, rx::Observable<rx::Unit> checks);
    ~FullScreenDetector() override;

    bool fullScreenAppIsActive() const { return fullScreenAppIsActive_; }

private:
    explicit FullScreenDetector(std::unique_ptr<desktop::X11Workspaces> workspaces);
    void activeSpaceDidChange();

    std::unique_ptr<desktop::X11Workspaces> workspaces_;
    Probe probe_;
    bool fullScreenAppIsActive_ = false;
    rx::DisposeBag bag_;
};

} // namespace velora
