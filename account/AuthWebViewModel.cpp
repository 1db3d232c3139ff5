/*
 * Drives the account pages of a web view. Events enter through actions(), go through handle() and
 * come out as subjects for the view: load requests, placeholder, progress and refusal text. The
 * constructor ties network state, load status and token to those outputs, so handle() mostly just
 * pushes new states. Token changes are left to handleAccountMessage(), whose step decides between
 * staying, reloading and moving back. A shared_ptr must own the model before actions() is first
 * called, or the observer's weak pointer stays empty and events are dropped.
 */
#include "AuthWebViewModel.h"

#include "AccountMessage.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "Networking/VeloraConst.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "UI/Appearance.h"
#include "foundation/Reachability.h"
#include "kit/Image.h"
#include "navigation/RouterProtocol.h"

namespace velora {

QString authPath(AuthRoute route, const Preferences& preferences, const QString& loginPath)
{
    switch (route) {
    case AuthRoute::signUp:
        return loginPath + QStringLiteral("/signup?app=site");
    case AuthRoute::profile:
        if (preferences.token())
            return loginPath + QStringLiteral("/account");
        [[fallthrough]];
    case AuthRoute::signIn:
        break;
    }
    return loginPath + QStringLiteral("/signin?app=site");
}

QString authPath(AuthRoute route, const Preferences& preferences)
{
    return authPath(route, preferences, VeloraConst::target().loginPath);
}

AuthWebViewModel::Services AuthWebViewModel::servicesFromContainer() const
{
    DIProtocol& container = services();
    // The lambda keeps a reference to the container, so the container must outlive this model.
    return {container.reachability(), container.appearance(), [&container] { return container.router(); },
            container.preferences(), container.tracker(), VeloraConst::target().loginPath};
}

AuthWebViewModel::AuthWebViewModel(AuthRoute authRoute) : AuthWebViewModel(authRoute, Services{})
{
}

// Null preferences mark the whole set as not given: everything then comes from the container, even
// services that were filled in. The subjects' first values read services_ and authRoute_, so those
// two members must stay declared before them.
AuthWebViewModel::AuthWebViewModel(AuthRoute authRoute, Services services)
    : authRoute_(authRoute),
      services_(services.preferences ? std::move(services) : servicesFromContainer()),
      placeholderHiddenSubject_(services_.reachability->isReachable()),
      progressHiddenSubject_(!services_.reachability->isReachable()),
      loadRequestSubject_(request(WebRequest::CachePolicy::reloadIgnoringLocalCache))
{
    // startWith supplies the current state without waiting for a change, and distinctUntilChanged
    // swallows a report that merely repeats it.
    const auto reachable = services_.reachability->changes()
                               .startWith(services_.reachability->isReachable())
                               .distinctUntilChanged()
                               .share(1);
    const auto tokenPresent = services_.preferences->reactive()
                                  ->token()
                                  .asObservable()
                                  .distinctUntilChanged()
                                  .map([](const std::optional<QString>& token) { return token.has_value(); })
                                  .share(1);
    const auto placeholder = rx::combineLatest(authStatus_.asObservable(), reachable,
                                               [](AuthStatus status, bool online) {
                                                   // A page that has loaded stays visible when the
                                                   // network drops; offline, the placeholder covers
                                                   // only one that is loading or failed.
                                                   return online || status == AuthStatus::success;
                                               })
                                 .distinctUntilChanged()
                                 .share(1);
    placeholder.subscribe(placeholderHiddenSubject_.asObserver()).disposed(disposeBag_);
    // Every value, repeats too: the back button follows sign-in, sign-out and the network.
    rx::combineLatest(placeholder, tokenPresent, [](bool hidden, bool token) { return !hidden || token; })
        .subscribe([appearance = services_.appearance](bool visible) { appearance->backVisibility().onNext(visible); })
        .disposed(disposeBag_);
    // When the network returns, the page is requested again unless it has already loaded, so a
    // short outage does not throw away a page in use.
    reachable.filter([](bool online) { return online; })
        .withLatestFrom(authStatus_.asObservable())
        .filter([](AuthStatus status) { return status != AuthStatus::success; })
        .subscribe([this](AuthStatus) {
            // Cleared before the new request, so the old refusal text is gone when loading begins.
            // The raw this stays valid because disposeBag_, declared last, is destroyed first and
            // ends the subscription.
            failure_.onNext(std::nullopt);
            loadRequestSubject_.onNext(request(WebRequest::CachePolicy::useProtocol));
        })
        .disposed(disposeBag_);
    // A page that did not load is named in its place while the network is up; offline the
    // placeholder says more, unless a form was sent: what it asked may have been done.
    rx::combineLatest(failure_.asObservable(), reachable,
                      [](const std::optional<WebLoadError>& failure, bool online) -> std::optional<QString> {
                          // Another user's service is named even while offline, the second
                          // exception beside a sent form.
                          if (!failure || (!online && !failure->anotherUsersAddress && !failure->formSent))
                              return std::nullopt;
                          return failedPageText(*failure);
                      })
        .subscribe(refusalSubject_.asObserver())
        .disposed(disposeBag_);
}

AuthWebViewModel::~AuthWebViewModel() = default;

QList<QUrl> AuthWebViewModel::allowedOrigins() const
{
    return {QUrl(services_.loginPath)};
}

WebRequest AuthWebViewModel::request(WebRequest::CachePolicy policy) const
{
    // The address is worked out at each call: a profile request made without a token leads to the
    // sign-in page, and the same call after sign-in leads to /account.
    return {QUrl(authPath(authRoute_, *services_.preferences, services_.loginPath)), policy, 60};
}

rx::AnyObserver<WebViewAction> AuthWebViewModel::actions()
{
    // Created on first use because weak_from_this() is still empty in the constructor. The weak
    // capture lets an action that arrives after the model is gone do nothing.
    if (!actions_)
        actions_ = rx::AnyObserver<WebViewAction>([weak = weak_from_this()](const WebViewAction& action) {
            if (const auto self = weak.lock())
                self->handle(action);
        });
    return *actions_;
}

void AuthWebViewModel::handle(const WebViewAction& action)
{
    using Kind = WebViewAction::Kind;
    switch (action.kind) {
    case Kind::didStartLoad:
        authStatus_.onNext(AuthStatus::loading);
        progressHiddenSubject_.onNext(false);
        failure_.onNext(std::nullopt);
        break;
    case Kind::didFinishLoad:
        // The note is tied to the token in use, so it is skipped when none is stored. It comes
        // before the subjects fire, so their observers run once it has been made.
        if (action.error && isUnansweredPasswordChange(*action.error))
            if (const auto token = services_.preferences->token())
                services_.preferences->notePasswordChangeUnanswered(*token);
        authStatus_.onNext(action.error ? AuthStatus::failure : AuthStatus::success);
        progressHiddenSubject_.onNext(true);
        failure_.onNext(action.error);
        break;
    case Kind::receive:
        handle(action.message);
        break;
    case Kind::cancel:
        moveBack();
        break;
    case Kind::viewWillAppear:
        // Remembered before Close replaces it, so that viewWillDisappear can put it back.
        prevBackImage_ = services_.appearance->backImage().value();
        services_.appearance->backImage().accept(kit::imageNamed(QStringLiteral("Close")));
        break;
    case Kind::viewWillDisappear: {
        services_.appearance->backVisibility().onNext(false);
        const auto router = services_.router();
        // The earlier image returns only while the router holds at least two controllers; with
        // fewer, or no router, the back image is left as it is.
        if (prevBackImage_ && router && router->controllers().size() >= 2)
            services_.appearance->backImage().accept(*prevBackImage_);
        break;
    }
    }
}

void AuthWebViewModel::handle(const QVariantMap& message)
{
    switch (handleAccountMessage(message, *services_.preferences, *services_.tracker, TrackerService::Source::mainApp)) {
    case AccountPageStep::stay:
        break;
    case AccountPageStep::close:
        moveBack();
        break;
    case AccountPageStep::signedIn:
        // The token is stored by now, so on the profile route request() yields /account and the
        // reload replaces the sign-in form. The other routes have nothing more to show and move
        // back.
        if (authRoute_ == AuthRoute::profile)
            loadRequestSubject_.onNext(request(WebRequest::CachePolicy::reloadIgnoringLocalCache));
        else
            moveBack();
        break;
    }
}

void AuthWebViewModel::moveBack() const
{
    if (const auto router = services_.router())
        router->moveBack().onNext({});
}

} // namespace velora
