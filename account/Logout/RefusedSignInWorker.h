#pragma once

#include "Worker/WorkerProtocol.h"
#include "rx/DisposeBag.h"

#include <memory>

namespace velora {

class Preferences;
class Provider;

// Ends the sign-in here once the catalogue refuses its token (its password changed on another
// computer, the account gone): any call that carried the token and was answered 401 signs out
// as a sign-out does, and the preferences tell why. Each sign-in, the one found at start too, is
// checked at once by asking for the account's favourites, so a dead one ends before Favorites
// shows what it kept.
class RefusedSignInWorker final : public WorkerProtocol {
public:
    RefusedSignInWorker(std::shared_ptr<Provider> api, std::shared_ptr<Preferences> preferences);

    bool isStarted() const override { return isStarted_; }
    void start() override;
    void stop() override;

private:
    std::shared_ptr<Provider> api_;
    std::shared_ptr<Preferences> preferences_;
    bool isStarted_ = false;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
