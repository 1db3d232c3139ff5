#pragma once

#include "desktop/Monitor.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QList>
#include <QObject>
#include <QSize>
#include <memory>

class QSocketNotifier;

namespace velora::desktop {

// Changes of the X screens' sizes and of their monitors as RandR tells them: a screen's size or
// a CRTC or output changed, or a root window reconfigured (RandR's word that its monitors
// changed), on every root of the display, read on a connection of its own. Main thread;
// without a display or RandR the stream never fires.
class X11ScreenChanges : public QObject {
public:
    X11ScreenChanges();
    ~X11ScreenChanges() override;

    // One element for each batch of events the server sent together.
    rx::Observable<rx::Unit> changes() const { return changes_.asObservable(); }

    // The size of X screen `xScreen`'s root now, empty without the connection or the screen, and
    // the monitors as RandR lists them now.
    QSize rootSize(int xScreen) const;
    // On every X screen.
    QList<Monitor> monitors() const;
    // How many X screens the display has; 0 without one.
    int screenCount() const;

private:
    void readEvents();
    void takeQueuedEvents() const;

    struct Connection;
    std::unique_ptr<Connection> connection_;
    QSocketNotifier* notifier_ = nullptr;
    rx::PublishSubject<rx::Unit> changes_;
};

} // namespace velora::desktop
