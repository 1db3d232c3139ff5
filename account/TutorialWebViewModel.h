#pragma once

#include "Service/ServiceInjectable.h"
#include "account/WebViewModelProtocol.h"
#include "rx/BehaviorSubject.h"
#include "rx/PublishSubject.h"

#include <functional>
#include <memory>
#include <optional>

namespace velora {

class LoginItemProtocol;
class Preferences;
class RouterProtocol;
class TrackerServiceProtocol;

// The local tutorial page: written once with facts about this installation, then it
// closes itself (choosing launch at login) or hands over the token of a new account. The account
// site's pages it leads to act there as on their own screen; closing one returns to the tutorial,
// as does going back from what shows in their place while another user serves the site.
class TutorialWebViewModel final : public WebViewModelProtocol,
                                   public ServiceInjectable,
                                   public std::enable_shared_from_this<TutorialWebViewModel> {
public:
    struct Services {
        std::shared_ptr<Preferences> preferences;
        std::shared_ptr<LoginItemProtocol> loginItem;
        std::shared_ptr<TrackerServiceProtocol> tracker;
        std::function<std::shared_ptr<RouterProtocol>()> router;
        QString targetRawValue;
        QString loginPath;
    };

    // The page among the program's resources, with its "styles" folder.
    static inline const QString templatePath = QStringLiteral(":/html/tutorial.html");
    static inline const QUrl stylesFolder{QStringLiteral("qrc:/html/styles/")};

    // Everything from the container; with `preferences`, those in place of the container's.
    TutorialWebViewModel();
    explicit TutorialWebViewModel(std::shared_ptr<Preferences> preferences);
    explicit TutorialWebViewModel(Services services, const QString& pageTemplate = templatePath);

    QString eventName() const override { return QStringLiteral("custom_event"); }
    rx::AnyObserver<WebViewAction> actions() override;
    rx::Observable<WebRequest> loadRequest() override { return rx::Observable<WebRequest>::empty(); }
    rx::Observable<HtmlPage> loadHtml() override { return rx::Observable<HtmlPage>::just(page_); }
    rx::Observable<bool> placeholderHidden() override { return rx::Observable<bool>::just(true); }
    rx::Observable<bool> progressHidden() override { return rx::Observable<bool>::just(true); }
    QList<QUrl> allowedOrigins() const override;
    rx::Observable<rx::Unit> returnToFirstPage() override { return returnToFirstPage_.asObservable(); }
    rx::Observable<std::optional<QString>> refusal() override { return refusal_.asObservable(); }
    // Marks the tutorial signed in or out, so it offers an account only to whom has none.
    rx::Observable<QString> pageUpdate() override;

    // The hidden inputs as the page receives them: three facts of the installation, and the
    // account site of the catalogue in use, where the page's sign-up link leads.
    static QString inputs(bool showSignUp, const QString& target, bool showStartup, const QString& accountSite);

private:
    void handle(const WebViewAction& action);
    void handle(const QVariantMap& message);

    Services services_;
    HtmlPage page_;
    rx::PublishSubject<rx::Unit> returnToFirstPage_;
    rx::BehaviorSubject<std::optional<QString>> refusal_{std::nullopt};
    std::optional<rx::AnyObserver<WebViewAction>> actions_;
};

} // namespace velora
