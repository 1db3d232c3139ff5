#pragma once

#include "foundation/NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/PublishSubject.h"

namespace velora {

// One stream for the user coming back from full screen: the detector's return to a regular
// workspace and any of the application's windows leaving full screen, from any sender.
class FullScreenController {
public:
    FullScreenController();

    // Never completes; fires on the posting thread.
    rx::Observable<Notification> applicationDidExitFullScreen() const
    {
        return applicationDidExitFullScreenSubject_.asObservable();
    }

private:
    void setupNotifications();

    rx::PublishSubject<Notification> applicationDidExitFullScreenSubject_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
