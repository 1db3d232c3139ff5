#pragma once

#include "desktop/Monitor.h"
#include "desktop/RandrScreens.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>

namespace velora::desktop {

// The process's one source of screen changes on an X display, which the desktop backend, the
// panel and the windows follow: RandR's news, read on the display's one RandR connection, and,
// where the application shows on that display, Qt's list of screens, which may follow a turn
// later. Each change is told once, from a later turn, and only where what is read after it (the
// roots and monitors as RandR lists them, and monitors()) differs from what was last told.
// Main thread; without a display it never tells.
class ScreenChanges final : public QObject {
public:
    // The one of the application's display; null where the application does not run on X11.
    static ScreenChanges* ofApplication();
    // The one of $DISPLAY, the application's where it runs there; null without a display or an
    // application.
    static ScreenChanges* ofDisplay();

    ~ScreenChanges() override;

    rx::Observable<rx::Unit> changes() const { return changes_.asObservable(); }
    // The size of X screen `xScreen`'s root now, empty without the connection or the screen, and
    // the monitors of every X screen as RandR lists them now. Neither costs a round trip.
    QSize rootSize(int xScreen) const;
    QList<Monitor> monitors() const;
    // How many X screens the display has; 0 without one.
    int screenCount() const;

private:
    // What a change is told by.
    struct Seen {
        QList<RandrScreen> screens;
        QList<Monitor> monitors;
        bool operator==(const Seen&) const = default;
    };

    ScreenChanges(RandrScreens& screens, std::unique_ptr<RandrScreens> own, bool application);
    void followApplication();
    void changed();
    Seen now() const;

    std::unique_ptr<RandrScreens> own_;
    RandrScreens& screens_;
    const bool application_;
    bool pending_ = false;
    Seen seen_;
    rx::PublishSubject<rx::Unit> changes_;
    rx::DisposeBag bag_;
};

// One element after each change of the monitors, as RandR or Qt tells it, once monitors() tells
// it: the changes of the application's ScreenChanges, never without one. On the main thread.
rx::Observable<rx::Unit> monitorChanges();

} // namespace velora::desktop
