#pragma once

#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QObject>
#include <memory>

class QSocketNotifier;

namespace velora::desktop {

// Workspace switches on an X11 desktop: changes of the root window's _NET_CURRENT_DESKTOP, and
// of its _NET_ACTIVE_WINDOW, read on a display connection of its own, so Qt's event mask on the
// root stays as Qt set it. Main thread; without a display the streams never fire.
class X11Workspaces : public QObject {
public:
    X11Workspaces();
    ~X11Workspaces() override;

    rx::Observable<rx::Unit> changes() const { return changes_.asObservable(); }
    rx::Observable<rx::Unit> activeWindowChanges() const { return activeWindowChanges_.asObservable(); }

    // Whether the window named by _NET_ACTIVE_WINDOW carries _NET_WM_STATE_FULLSCREEN.
    static bool activeWindowIsFullScreen();
    // The current workspace (0 without a display or a window manager that says) and how many
    // there are (at least 1).
    static int currentWorkspace();
    static int workspaceCount();

private:
    void readEvents();

    struct Connection;
    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    rx::PublishSubject<rx::Unit> changes_;
    rx::PublishSubject<rx::Unit> activeWindowChanges_;
};

} // namespace velora::desktop
