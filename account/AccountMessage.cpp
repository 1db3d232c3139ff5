/*
 * Turns messages from an account page into token changes and analytics events, and words the texts
 * shown in place of a page that failed. A message must pass two gates before it has any effect:
 * its body must be a map of strings, and its type must match a known name. The returned step only
 * tells the caller what to do with the page; the navigation itself is left to that caller.
 */
#include "AccountMessage.h"

#include "Analytics/TrackerServiceProtocol.h"
#include "Preferences/Preferences.h"
#include "WebViewModelProtocol.h"

#include <QObject>
#include <QUrl>

namespace velora {

namespace {

enum class AccountAction { close, signIn, signUp, logout, changePassword };

std::optional<AccountAction> accountAction(const QString& type)
{
    static const std::pair<const char*, AccountAction> actions[] = {
        {"windowClose", AccountAction::close},         {"tokenSignin", AccountAction::signIn},
        {"tokenSignup", AccountAction::signUp},        {"userLogout", AccountAction::logout},
        {"userResetPassword", AccountAction::changePassword},
    };
    // Whole, case-sensitive comparison: "windowclose" finds nothing and ends as no action.
    for (const auto& [raw, action] : actions)
        if (type == QLatin1String(raw))
            return action;
    return std::nullopt;
}

// "body" as texts only; none when it is missing or holds anything else.
std::optional<QVariantMap> stringBody(const QVariantMap& message)
{
    const auto found = message.find(QStringLiteral("body"));
    // The stored type itself is checked, so a value that QVariant could merely convert to a map is
    // refused just as a missing body is.
    if (found == message.end() || found->metaType() != QMetaType::fromType<QVariantMap>())
        return std::nullopt;
    const QVariantMap body = found->toMap();
    // One value that is not a string, such as a number beside a valid type, rejects the whole
    // body.
    for (const QVariant& value : body)
        if (value.metaType() != QMetaType::fromType<QString>())
            return std::nullopt;
    return body;
}

} // namespace

void storeAccountToken(const QString& token, bool signUp, Preferences& preferences, TrackerServiceProtocol& tracker,
                       TrackerService::Source signUpSource)
{
    // The token is stored before the event goes out. The sign-in event carries no source, so
    // signUpSource matters only when signUp is true.
    preferences.setToken(token);
    if (signUp)
        tracker.send(TrackerService::SignUp{signUpSource});
    else
        tracker.send(TrackerService::SignIn{});
}

AccountPageStep handleAccountMessage(const QVariantMap& message, Preferences& preferences,
                                     TrackerServiceProtocol& tracker, TrackerService::Source signUpSource)
{
    const auto body = stringBody(message);
    if (!body)
        return AccountPageStep::stay;
    // A body without a type gives an empty string here, which matches no entry and so leaves the
    // page as it is.
    const auto action = accountAction(body->value(QStringLiteral("type")).toString());
    if (!action)
        return AccountPageStep::stay;
    switch (*action) {
    case AccountAction::signIn:
    case AccountAction::signUp: {
        const auto payload = body->find(QStringLiteral("payload"));
        if (payload == body->end()) {
            // Nobody signed in: no event, and the page stays.
            preferences.setToken(std::nullopt);
            return AccountPageStep::stay;
        }
        storeAccountToken(payload->toString(), *action == AccountAction::signUp, preferences, tracker, signUpSource);
        return AccountPageStep::signedIn;
    }
    case AccountAction::logout:
        // Reported before the token is cleared, so the event is sent while the user is still
        // signed in.
        tracker.send(TrackerService::Logout{});
        preferences.setToken(std::nullopt);
        return AccountPageStep::close;
    case AccountAction::changePassword:
        // Clears the token as a logout does, but sends no logout event and keeps the page open.
        preferences.setToken(std::nullopt);
        return AccountPageStep::stay;
    case AccountAction::close:
        return AccountPageStep::close;
    }
    return AccountPageStep::stay;
}

namespace {

QString siteOf(const QUrl& address)
{
    // Scheme, host and port remain, so no path, query or user name from the address reaches the
    // text.
    return address.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo).toString();
}

} // namespace

QString anotherUsersServiceText(const QUrl& address)
{
    return QObject::tr("The account service at %1 is run by another user of this computer, not by you. Velora shows "
                       "none of its pages and sends it nothing you type.")
        .arg(siteOf(address));
}

QString unloadedPageText(const QUrl& address)
{
    return QObject::tr("Velora could not load the account page from %1.").arg(siteOf(address));
}

QString unansweredPasswordChangeText()
{
    return QObject::tr("Velora sent your new password, but no answer came, so your password may not have changed. To "
                       "tell, sign in with the new password: if it is refused, the old one still holds.");
}

QString failedPageText(const WebLoadError& error)
{
    // The order decides the text: another user's service comes first, and the password case must
    // precede the general one, which would hide that the change may have been made.
    if (error.anotherUsersAddress)
        return anotherUsersServiceText(*error.anotherUsersAddress);
    if (isUnansweredPasswordChange(error))
        return unansweredPasswordChangeText();
    return unloadedPageText(error.address);
}

bool isUnansweredPasswordChange(const WebLoadError& error)
{
    // The change form posts to the page it came from.
    return !error.anotherUsersAddress && error.formSent && error.address.path().endsWith(QLatin1String("/password"));
}

} // namespace velora
