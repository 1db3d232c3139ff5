#pragma once

#include "foundation/NotificationCenter.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace velora {

// Decides when the network activity indicator spins: it counts the HTTP client's request
// tasks in flight, shows the indicator only once activity has lasted `startDelay`, and hides
// it only once activity has been absent for `completionDelay`, so short requests never flash
// it and back-to-back requests keep it running. Timers run on the main scheduler; visibility
// changes are announced asynchronously on the main thread.
class NetworkActivityManager {
public:
    using Seconds = std::chrono::duration<double>;

    NetworkActivityManager();
    ~NetworkActivityManager();
    NetworkActivityManager(const NetworkActivityManager&) = delete;
    NetworkActivityManager& operator=(const NetworkActivityManager&) = delete;

    // While disabled, the count still follows the tasks but the indicator does not move;
    // timers already running still fire.
    bool isEnabled() const;
    void setEnabled(bool enabled);

    bool isNetworkActivityIndicatorVisible() const;

    // Called on the main thread after the visibility changed, with the visibility then.
    std::function<void(bool)> networkActivityIndicatorVisibilityChanged() const;
    void setNetworkActivityIndicatorVisibilityChanged(std::function<void(bool)> callback);

    Seconds startDelay() const;
    void setStartDelay(Seconds delay);
    Seconds completionDelay() const;
    void setCompletionDelay(Seconds delay);

    void incrementActivityCount();
    // Never below zero.
    void decrementActivityCount();

    // Each change of the visibility, on the main thread; nothing on subscription. Any number
    // of subscribers, each independent of the callback above.
    rx::Observable<bool> networkActivityIndicatorVisible() const;

private:
    class State;
    std::shared_ptr<State> state_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
