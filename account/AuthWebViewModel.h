#pragma once

#include "Service/ServiceInjectable.h"
#include "account/WebViewModelProtocol.h"
#include "navigation/Route.h"
#include "rx/BehaviorSubject.h"
#include "rx/DisposeBag.h"

#include <QIcon>
#include <memory>
#include <optional>

namespace velora {

class AppearanceProtocol;
class Preferences;
class Reachability;
class RouterProtocol;
class TrackerServiceProtocol;

// The address of an account page under the account site `loginPath`. The profile is the
// sign-in page while no token is stored; the token itself never goes into an address (the
// account site receives it as a cookie).
QString authPath(AuthRoute route, const Preferences& preferences, const QString& loginPath);
// authPath() under the current target's account site.
QString authPath(AuthRoute route, const Preferences& preferences);

// The sign-in, sign-up and profile pages of the account site: loading, the offline placeholder,
// the back button, the pages' messages that hand over or clear the account token, and what
// shows in their place while another user of this computer serves the site.
class AuthWebViewModel final : public WebViewModelProtocol,
                               public ServiceInjectable,
                               public std::enable_shared_from_this<AuthWebViewModel> {
public:
    // What the model takes from the container; the router is asked for at each use.
    struct Services {
        std::shared_ptr<Reachability> reachability;
        std::shared_ptr<AppearanceProtocol> appearance;
        std::function<std::shared_ptr<RouterProtocol>()> router;
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<TrackerServiceProtocol> tracker;
        QString loginPath;
    };

    explicit AuthWebViewModel(AuthRoute authRoute);
    AuthWebViewModel(AuthRoute authRoute, Services services);
    ~AuthWebViewModel() override;

    AuthRoute authRoute() const { return authRoute_; }

    QString eventName() const override { return QStringLiteral("custom_event"); }
    rx::AnyObserver<WebViewAction> actions() override;
    rx::Observable<WebRequest> loadRequest() override { return loadRequestSubject_.asObservable(); }
    rx::Observable<HtmlPage> loadHtml() override { return rx::Observable<HtmlPage>::empty(); }
    rx::Observable<bool> placeholderHidden() override { return placeholderHiddenSubject_.asObservable(); }
    rx::Observable<bool> progressHidden() override { return progressHiddenSubject_.asObservable(); }
    rx::Observable<std::optional<QString>> refusal() override { return refusalSubject_.asObservable(); }
    QList<QUrl> allowedOrigins() const override;

private:
    enum class AuthStatus { success, failure, loading };

    Services servicesFromContainer() const;
    void handle(const WebViewAction& action);
    void handle(const QVariantMap& message);
    void moveBack() const;
    WebRequest request(WebRequest::CachePolicy policy) const;

    AuthRoute authRoute_;
    Services services_;
    rx::BehaviorSubject<AuthStatus> authStatus_{AuthStatus::loading};
    rx::BehaviorSubject<bool> placeholderHiddenSubject_;
    rx::BehaviorSubject<bool> progressHiddenSubject_;
    rx::BehaviorSubject<WebRequest> loadRequestSubject_;
    rx::BehaviorSubject<std::optional<WebLoadError>> failure_{std::nullopt};
    rx::BehaviorSubject<std::optional<QString>> refusalSubject_{std::nullopt};
    std::optional<rx::AnyObserver<WebViewAction>> actions_;
    std::optional<QIcon> prevBackImage_;
    rx::DisposeBag disposeBag_;
};

} // namespace velora
