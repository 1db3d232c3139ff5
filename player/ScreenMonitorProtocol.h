#pragma once

#include "desktop/Screen.h"
#include "player/ScreenSnapshot.h"
#include "rx/Observable.h"

#include <QList>

namespace velora {

// The attached screens and the changes of their set or arrangement.
class ScreenMonitorProtocol {
public:
    virtual ~ScreenMonitorProtocol() = default;

    // The screens attached now, the main screen first.
    virtual QList<desktop::Screen> screens() const = 0;
    // The screens after each change of the screen parameters, even when the list is the same as
    // before; nothing on subscription.
    virtual rx::Observable<QList<desktop::Screen>> screensChanges() const = 0;
    // The latest screens as plain values, taken on the main thread before each change is
    // announced; readable from any thread.
    virtual QList<ScreenSnapshot> snapshot() const = 0;
};

} // namespace velora
