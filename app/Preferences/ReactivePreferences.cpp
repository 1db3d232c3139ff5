/*
 * Turns settings of a UserDefaults into two-way reactive properties. Each property joins a live
 * stream, fed by the store's change signal or, for the token, by tokenValues, to a sink that calls
 * the matching setter. A value written into the sink thus comes back to the stream's subscribers
 * through the store. Streams and sinks hold the owner weakly, and each property is built on first
 * use and then kept.
 */
#include "ReactivePreferences.h"

#include "PreferenceKeys.h"
#include "UserDefaults.h"

#include "rx/Observable.h"

#include <functional>

namespace velora {

namespace keys = preference_keys;

namespace {

// Accepts a pointer to a const member function such as &UserDefaults::version, which std::function
// calls on the object it is given.
template<class T>
using Getter = std::function<T(const UserDefaults&)>;

// One defaults key as a stream: its value now, then its value after each write of it.
template<class T>
rx::Observable<T> keyValues(const std::weak_ptr<UserDefaults>& weak, const QString& key, Getter<T> get)
{
    // The body runs once per subscription, so each has its own mutex and its own signal
    // connection.
    return rx::Observable<T>::create([weak, key, get](rx::AnyObserver<T> observer) {
        const auto defaults = weak.lock();
        if (!defaults) {
            observer.onCompleted();
            return rx::Disposable();
        }
        // Writers on other threads report while the first value may still be on its way;
        // recursive because a subscriber may write the key in turn.
        auto mutex = std::make_shared<std::recursive_mutex>();
        // Reads the store inside the lock instead of carrying a value from the signal. If two
        // threads store 1 and then 2, both deliveries may give 2, but 1 cannot arrive after 2.
        auto deliver = [weak, get, observer, mutex] {
            if (const auto current = weak.lock()) {
                std::lock_guard lock(*mutex);
                observer.onNext(get(*current));
            }
        };
        // Connected before the first read, so a write in between is not missed.
        const auto connection = QObject::connect(defaults->store().get(), &DefaultsStore::changed,
                                                 [key, deliver](const QString& changed) {
                                                     // The signal reports writes of other keys too.
                                                     if (changed == key)
                                                         deliver();
                                                 });
        // A write just after the connection may already have delivered this value, so a subscriber
        // must accept repeats.
        deliver();
        return rx::Disposable::create([connection] { QObject::disconnect(connection); });
    });
}

// The getter's return type decides T for both the stream and the sink.
template<class Get, class Set>
auto makeProperty(const std::weak_ptr<UserDefaults>& weak,
                  rx::Observable<std::invoke_result_t<Get, const UserDefaults&>> live, Get getter, Set setter)
{
    using T = std::invoke_result_t<Get, const UserDefaults&>;
    // `live` also begins with the current value, so the first subscriber can get it twice, such as
    // true and true again; use distinctUntilChanged where a repeat matters.
    auto values = rx::Observable<T>::deferred([weak, live, getter] {
                      const auto defaults = weak.lock();
                      if (!defaults)
                          return rx::Observable<T>::empty();
                      // Read at each connection: a subscriber that comes after all others left
                      // starts from the value now, not from an old one.
                      return live.startWith(std::invoke(getter, *defaults));
                  })
                      .share(1, rx::SubjectLifetimeScope::WhileConnected);
    // The binder drops values once the store is gone; the owner is checked again per value.
    const auto defaults = weak.lock();
    // The store is only the binder's target object; the setter is called on the owner, so its own
    // logic, such as the token's sign-out steps, runs for sink values as well.
    rx::Binder<T> sink(defaults ? defaults->store().get() : nullptr, [weak, setter](DefaultsStore&, const T& value) {
        if (const auto current = weak.lock())
            std::invoke(setter, *current, value);
    });
    return rx::ControlProperty<T>(std::move(values), sink);
}

// The same getter serves the first value and each later one, so a missing key reads as its
// fallback in the stream just as in a direct call.
template<class Get, class Set>
auto keyProperty(const std::weak_ptr<UserDefaults>& weak, const QString& key, Get getter, Set setter)
{
    using T = std::invoke_result_t<Get, const UserDefaults&>;
    return makeProperty(weak, keyValues<T>(weak, key, getter), getter, setter);
}

} // namespace

// The owner keeps this object through a shared_ptr; a strong pointer back would form a cycle and
// neither would be freed.
ReactivePreferences::ReactivePreferences(std::weak_ptr<UserDefaults> defaults)
    : defaults_(std::move(defaults))
{
}

// Builds under the lock, so two threads asking first at once get the same property. The mutex is
// not recursive: `build` must not call another property method of this object.
template<class T, class Build>
rx::ControlProperty<T> ReactivePreferences::cached(Slot<T>& slot, Build build) const
{
    std::lock_guard lock(mutex_);
    if (!slot)
        slot.emplace(build());
    return *slot;
}

// The token is held in memory and in the secret store, not under a defaults key, so its stream
// comes from tokenValues rather than from the store's change signal.
rx::ControlProperty<std::optional<QString>> ReactivePreferences::token() const
{
    return cached(token_, [this] {
        const auto defaults = defaults_.lock();
        auto live = defaults ? defaults->tokenValues() : rx::Observable<std::optional<QString>>::empty();
        return makeProperty(defaults_, std::move(live), &UserDefaults::token, &UserDefaults::setToken);
    });
}

rx::ControlProperty<std::optional<QString>> ReactivePreferences::version() const
{
    return cached(version_, [this] {
        return keyProperty(defaults_, keys::version, &UserDefaults::version, &UserDefaults::setVersion);
    });
}

rx::ControlProperty<bool> ReactivePreferences::menuEnabled() const
{
    return cached(menuEnabled_, [this] {
        return keyProperty(defaults_, keys::menuEnabled, &UserDefaults::menuEnabled, &UserDefaults::setMenuEnabled);
    });
}

rx::ControlProperty<bool> ReactivePreferences::shouldAskToKeepMenuApp() const
{
    return cached(shouldAskToKeepMenuApp_, [this] {
        return keyProperty(defaults_, keys::shouldAskToKeepMenuApp, &UserDefaults::shouldAskToKeepMenuApp,
                           &UserDefaults::setShouldAskToKeepMenuApp);
    });
}

// Optional, so that "never asked" stays distinct from false in both directions.
rx::ControlProperty<std::optional<bool>> ReactivePreferences::closeMenuApp() const
{
    return cached(closeMenuApp_, [this] {
        return keyProperty(defaults_, keys::closeMenuApp, &UserDefaults::closeMenuApp, &UserDefaults::setCloseMenuApp);
    });
}

rx::ControlProperty<bool> ReactivePreferences::supportAllDesktops() const
{
    return cached(supportAllDesktops_, [this] {
        return keyProperty(defaults_, keys::supportAllDesktops, &UserDefaults::supportAllDesktops,
                           &UserDefaults::setSupportAllDesktops);
    });
}

// The preferences window both subscribes to this stream and feeds its checkbox into the sink, so a
// change made there also returns through the stream.
rx::ControlProperty<bool> ReactivePreferences::notificationEnabled() const
{
    return cached(notificationEnabled_, [this] {
        return keyProperty(defaults_, keys::notificationEnabled, &UserDefaults::notificationEnabled,
                           &UserDefaults::setNotificationEnabled);
    });
}

// The main menu's controller enables its items from this stream; storing false through the setter
// or the sink reaches them alike.
rx::ControlProperty<bool> ReactivePreferences::isFirstLaunch() const
{
    return cached(isFirstLaunch_, [this] {
        return keyProperty(defaults_, keys::isFirstLaunch, &UserDefaults::isFirstLaunch, &UserDefaults::setIsFirstLaunch);
    });
}

} // namespace velora
