/*
 * Turns the stored account token into a flag that hides the account buttons, and taps on those
 * buttons into routes. Sign-in and sign-up share routeTo() and differ only in the page they name.
 */
#include "LibraryIntroViewModel.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "navigation/RouterProtocol.h"
#include "rx/PublishSubject.h"

namespace velora {

namespace {

rx::AnyObserver<rx::Unit> routeTo(const std::shared_ptr<RouterProtocol>& router, AuthRoute page)
{
    // Holds the router and the page by value, so the observer does not depend on the view model's
    // lifetime. Without a router a tap does nothing.
    return rx::AnyObserver<rx::Unit>(std::function<void(const rx::Unit&)>([router, page](const rx::Unit&) {
        if (router)
            router->moveNext().onNext(Route::auth(page));
    }));
}

} // namespace

LibraryIntroViewModel::LibraryIntroViewModel() : LibraryIntroViewModel(ScreenServices::container()) {}

LibraryIntroViewModel::LibraryIntroViewModel(ScreenServices services) : services_(std::move(services)) {}

rx::Observable<bool> LibraryIntroViewModel::isElementsHidden() const
{
    // Without preferences no account can be known, so a single false keeps the buttons visible.
    if (!services_.preferences)
        return rx::Observable<bool>::just(false);
    return services_.preferences->reactive()
        ->token()
        .asObservable()
        .distinctUntilChanged()
        .map([](const std::optional<QString>& token) { return token.has_value(); });
}

rx::AnyObserver<rx::Unit> LibraryIntroViewModel::signInObserver() const
{
    return routeTo(services_.router, AuthRoute::signIn);
}

rx::AnyObserver<rx::Unit> LibraryIntroViewModel::signUpObserver() const
{
    return routeTo(services_.router, AuthRoute::signUp);
}

} // namespace velora
