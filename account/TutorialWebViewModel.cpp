/*
 * Prepares the tutorial's HTML once, at construction, and then acts on what the page's screen
 * reports through actions(). Load events set or clear refusal_, a cancel either returns to the
 * tutorial or closes it, and a message is handled by the address of the page that sent it.
 * Messages of the account site go to the shared account handling, others to the tutorial's own
 * handler, which ends the first launch and moves the router back. The object must be owned by a
 * shared_ptr before actions() is first called.
 */
#include "TutorialWebViewModel.h"

#include "AccountMessage.h"
#include "Analytics/TrackerServiceProtocol.h"
#include "LoginItem/LoginItemProtocol.h"
#include "Networking/VeloraConst.h"
#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "foundation/Console.h"
#include "navigation/RouterProtocol.h"
#include "resources/Resources.h"

#include <QFile>

namespace velora {

namespace {

// The resources must be loaded before the path can be opened. A file that cannot be opened gives
// an empty string, in which the constructor finds nothing to replace, so the page is blank.
QString readTemplate(const QString& path)
{
    resources::load();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Lets a free function reach the container, since the services are needed before the view model
// itself is constructed.
struct ContainerAccess : ServiceInjectable {};

TutorialWebViewModel::Services fromContainer(std::shared_ptr<Preferences> preferences = nullptr)
{
    DIProtocol& container = ContainerAccess().services();
    const ApiTarget target = VeloraConst::target();
    // The router is asked for at each close and not kept from construction. The lambda holds the
    // container by reference, so the container must outlive the view model.
    return {preferences ? std::move(preferences) : container.preferences(), container.loginItem(), container.tracker(),
            [&container] { return container.router(); }, target.rawValue, target.loginPath};
}

} // namespace

// Values stand in double quotes and are escaped, so a quote or an angle bracket in an address
// cannot end the attribute or the tag.
QString TutorialWebViewModel::inputs(bool showSignUp, const QString& target, bool showStartup, const QString& accountSite)
{
    const auto input = [](const char* name, const QString& value) {
        return QStringLiteral("<input type='hidden' name='%1' value=\"%2\">").arg(QLatin1String(name), value.toHtmlEscaped());
    };
    const auto text = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    return input("showSignUp", text(showSignUp)) + input("target", target) + input("showStartup", text(showStartup)) +
           input("accountSite", accountSite);
}

TutorialWebViewModel::TutorialWebViewModel() : TutorialWebViewModel(fromContainer()) {}

TutorialWebViewModel::TutorialWebViewModel(std::shared_ptr<Preferences> preferences)
    : TutorialWebViewModel(fromContainer(std::move(preferences)))
{
}

TutorialWebViewModel::TutorialWebViewModel(Services services, const QString& pageTemplate)
    : services_(std::move(services))
{
    QString html = readTemplate(pageTemplate);
    // The startup choice is offered only while the login item is not enabled. These facts are
    // fixed from here on: a later change of the preferences does not rewrite the page.
    html.replace(QStringLiteral("%@"), inputs(services_.preferences->isFirstLaunch(), services_.targetRawValue,
                                              !services_.loginItem->enable(), services_.loginPath));
    html.replace(QStringLiteral("velora_subscription"), QStringLiteral("velora_app-site"));
    page_ = {html, stylesFolder};
}

// Tokens are reduced to present or absent before duplicates are dropped: a first token, a second
// in its place and then none give two scripts, true and false.
rx::Observable<QString> TutorialWebViewModel::pageUpdate()
{
    // Only the tutorial carries the facts form; the account site's pages are left alone.
    return services_.preferences->reactive()
        ->token()
        .asObservable()
        .map([](const std::optional<QString>& token) { return token.has_value(); })
        .distinctUntilChanged()
        .map([](bool signedIn) {
            return QStringLiteral("if (document.getElementById('facts'))"
                                  " document.documentElement.dataset.signedIn = '%1';")
                .arg(signedIn ? QStringLiteral("true") : QStringLiteral("false"));
        });
}

QList<QUrl> TutorialWebViewModel::allowedOrigins() const
{
    return {QUrl(services_.loginPath), stylesFolder};
}

rx::AnyObserver<WebViewAction> TutorialWebViewModel::actions()
{
    // Made once and then handed out again. The observer is stored in this object, so a strong
    // pointer in it would keep the object alive for good. Called before a shared_ptr owns the
    // object, this would store an empty weak pointer and drop each later action.
    if (!actions_)
        actions_ = rx::AnyObserver<WebViewAction>([weak = weak_from_this()](const WebViewAction& action) {
            if (const auto self = weak.lock())
                self->handle(action);
        });
    return *actions_;
}

void TutorialWebViewModel::handle(const WebViewAction& action)
{
    using Kind = WebViewAction::Kind;
    switch (action.kind) {
    case Kind::didStartLoad:
        // A new load takes back the last failure's text. A load that then finishes without an
        // error leaves it cleared.
        refusal_.onNext(std::nullopt);
        return;
    case Kind::didFinishLoad:
        if (action.error)
            refusal_.onNext(failedPageText(*action.error));
        return;
    case Kind::cancel:
        // Escape leaves a page that did not load, or one of the account site's opened from the
        // tutorial, for the tutorial; on the tutorial itself it closes as its own close does
        // when the page gives no choice.
        if (refusal_.value() || isOfOrigin(action.pageUrl, {QUrl(services_.loginPath)})) {
            refusal_.onNext(std::nullopt);
            returnToFirstPage_.onNext({});
            return;
        }
        // With no payload the login item keeps its setting, while a first launch is still marked
        // as done.
        handle(QVariantMap{{QStringLiteral("body"), QVariantMap{{QStringLiteral("type"), QStringLiteral("windowClose")}}}});
        return;
    case Kind::receive:
        break;
    case Kind::viewWillAppear:
    case Kind::viewWillDisappear:
        return;
    }
    // The screen hears only allowed pages: by its address a page is the tutorial or the account site's.
    if (!isOfOrigin(action.pageUrl, {QUrl(services_.loginPath)})) {
        handle(action.message);
        return;
    }
    // The first launch goes on: it ends only on the tutorial page itself.
    if (handleAccountMessage(action.message, *services_.preferences, *services_.tracker,
                             TrackerService::Source::onboardingScreen) == AccountPageStep::close)
        returnToFirstPage_.onNext({});
}

void TutorialWebViewModel::handle(const QVariantMap& message)
{
    const QVariantMap body = message.value(QStringLiteral("body")).toMap();
    const QVariant type = body.value(QStringLiteral("type"));
    // Compares the stored type instead of converting, so a number is not taken for a message name.
    if (type.metaType() != QMetaType::fromType<QString>())
        return;
    const QVariant payload = body.value(QStringLiteral("payload"));
    Preferences& preferences = *services_.preferences;
    if (type.toString() == QLatin1String("windowClose")) {
        // Only a real bool counts as a choice; the text "true" would convert to one, but is
        // ignored. This has to come before the first-launch flag is cleared below, or AutoLaunch
        // would not be sent.
        if (payload.metaType() == QMetaType::fromType<bool>()) {
            services_.loginItem->setEnable(payload.toBool());
            if (preferences.isFirstLaunch())
                services_.tracker->send(TrackerService::AutoLaunch{payload.toBool()});
        }
        // The flag is cleared on the first close, so a second "windowClose" sends no further
        // FirstLaunch.
        if (preferences.isFirstLaunch()) {
            preferences.setIsFirstLaunch(false);
            services_.tracker->send(TrackerService::FirstLaunch{});
        }
        if (const auto router = services_.router())
            router->moveBack().onNext({});
    } else if (type.toString() == QLatin1String("tokenSignup")) {
        // A payload of another type is logged and nothing is stored. Unlike "windowClose", this
        // message does not move the router, so the tutorial can stay open after a sign-up.
        if (payload.metaType() != QMetaType::fromType<QString>()) {
            console(QStringLiteral("Incorrect token value"));
            return;
        }
        storeAccountToken(payload.toString(), true, preferences, *services_.tracker, TrackerService::Source::onboardingScreen);
    }
}

} // namespace velora
