/*
 * Drives the registrar from a boolean preference. start() subscribes to it and compares each value
 * with the types the registrar reports, so a register or unregister call is made only when the two
 * disagree. stop() replaces the bag, which ends the subscription.
 */
#include "Notifier.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"

namespace velora {

Notifier::Notifier(std::shared_ptr<Preferences> settings, std::shared_ptr<RemoteNotificationRegistrar> registrar)
    : settings_(std::move(settings)), registrar_(std::move(registrar))
{
}

void Notifier::start()
{
    if (isStarted_)
        return;
    settings_->reactive()
        ->notificationEnabled()
        .asObservable()
        .subscribe([registrar = registrar_](bool enabled) {
            // One enabled type is enough to count as registered, so a partial set is not widened.
            const bool registered = registrar->enabledRemoteNotificationTypes() != RemoteNotificationTypes();
            if (enabled && !registered)
                registrar->registerForRemoteNotificationTypes(RemoteNotificationType::badge | RemoteNotificationType::sound
                                                              | RemoteNotificationType::alert);
            else if (!enabled && registered)
                registrar->unregisterForRemoteNotifications();
        })
        .disposed(disposeBag_);
    isStarted_ = true;
}

void Notifier::stop()
{
    if (!isStarted_)
        return;
    disposeBag_ = rx::DisposeBag();
    isStarted_ = false;
}

} // namespace velora
