/*
 * Keeps two subscriptions while started: one ends the sign-in for each refusal the API reports,
 * the other requests the favourites once a token is present. The request's own result is ignored,
 * since a refused token arrives through the refusal stream. stop() ends both along with a check
 * still out, and start() may follow again.
 */
#include "RefusedSignInWorker.h"

#include "Networking/Provider.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "rx/Rx.h"
#include "rx/Schedulers.h"
#include "rx/SerialDisposable.h"

namespace velora {

RefusedSignInWorker::RefusedSignInWorker(std::shared_ptr<Provider> api, std::shared_ptr<Preferences> preferences)
    : api_(std::move(api)), preferences_(std::move(preferences))
{
}

void RefusedSignInWorker::start()
{
    if (isStarted_)
        return;
    // Subscribed before the check below can be sent, so a refusal of that very first check is not
    // missed.
    api_->refusals()
        .observeOn(rx::Schedulers::main())
        .subscribe([preferences = preferences_](const Provider::Refusal& refusal) {
            preferences->endSignIn(refusal.token, refusal.change ? SignInLoss::endedElsewhereChangeLost
                                                                 : SignInLoss::endedElsewhere);
        })
        .disposed(disposeBag_);

    // The check's answer is the refusal above, or nothing to do; a check still out when the
    // sign-in changes is dropped.
    rx::SerialDisposable check;
    disposeBag_.insert(check);
    preferences_->reactive()
        ->token()
        .asObservable()
        .map([](const std::optional<QString>& token) { return token.has_value(); })
        .distinctUntilChanged()
        .observeOn(rx::Schedulers::main())
        .subscribe([api = api_, check](bool signedIn) {
            // SerialDisposable disposes what it held before, so the empty Disposable of a sign-out
            // cancels the running check. The empty error handler swallows failures such as a lost
            // network.
            check.setDisposable(signedIn ? api->request(Velora::favorites()).subscribe([](const Response&) {},
                                                                                      [](std::exception_ptr) {})
                                         : rx::Disposable());
        })
        .disposed(disposeBag_);
    isStarted_ = true;
}

void RefusedSignInWorker::stop()
{
    if (!isStarted_)
        return;
    disposeBag_ = rx::DisposeBag();
    isStarted_ = false;
}

} // namespace velora
