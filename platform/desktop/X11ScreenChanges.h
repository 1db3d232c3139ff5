#pragma once

#include "desktop/Monitor.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <memory>

namespace velora::desktop {

class RandrScreens;

// Changes of the X screens' sizes and of their monitors as RandR tells them, on every root of
// $DISPLAY: the application's own record of them where the application runs there, else one of
// its own. Main thread; without a display or RandR the stream never fires.
class X11ScreenChanges : public QObject {
public:
    X11ScreenChanges();
    ~X11ScreenChanges() override;

    // One element for each batch of events the server sent together, once the reads below tell it.
    rx::Observable<rx::Unit> changes() const;

    // The size of X screen `xScreen`'s root now, empty without the connection or the screen, and
    // the monitors as RandR lists them now. Neither costs a round trip.
    QSize rootSize(int xScreen) const;
    // On every X screen.
    QList<Monitor> monitors() const;
    // How many X screens the display has; 0 without one.
    int screenCount() const;

private:
    RandrScreens& screens() const;

    std::unique_ptr<RandrScreens> own_;
    QPointer<RandrScreens> shared_;
};

} // namespace velora::desktop
