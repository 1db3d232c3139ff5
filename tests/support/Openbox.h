#pragma once

#include "support/ChildProcess.h"

#include <QString>

#include <functional>

namespace velora::test {

// The openbox window manager on `display` ($DISPLAY when empty) for as long as this lives, once
// `managed` says it has taken over and it has taken in a window of its own. On a display shared
// with earlier tests, the root's _NET_SUPPORTING_WM_CHECK may still name an earlier manager's
// window: clear it first.
class Openbox {
public:
    Openbox(const QString& display, const std::function<bool()>& managed);
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    static bool isInstalled();
    // False without openbox, or when it never took over.
    bool isRunning() const { return running_; }

private:
    ChildProcess process_;
    bool running_ = false;
};

} // namespace velora::test
