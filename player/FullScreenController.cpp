/*
 * Funnels two notification names of the default center into one subject, handing each notification
 * on unchanged, until the dispose bag goes with the object.
 */
#include "player/FullScreenController.h"

#include "kit/Notifications.h"
#include "player/FullScreenDetectorNotifications.h"
#include "rx/Rx.h"

namespace velora {

FullScreenController::FullScreenController()
{
    setupNotifications();
}

void FullScreenController::setupNotifications()
{
    auto& center = NotificationCenter::defaultCenter();
    // The names are subscribed without a sender, so posts from any detector or window are
    // forwarded.
    rx::merge(center.notifications(toString(FullScreenDetectorNotifications::applicationDidExitFullScreen)),
              center.notifications(kit::notification::windowDidExitFullScreen))
        .subscribe([subject = applicationDidExitFullScreenSubject_](const Notification& notification) {
            subject.onNext(notification);
        })
        .disposed(disposeBag_);
}

} // namespace velora
