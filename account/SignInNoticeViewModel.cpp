#include "SignInNoticeViewModel.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "kit/Localized.h"
#include "rx/Rx.h"

namespace velora {

namespace {

QString noKeyringText()
{
    return kit::localized(QStringLiteral("No Secret Service, such as GNOME Keyring or KWallet, is running to keep your "
                                         "sign-in, so you will need to sign in again the next time Velora starts."));
}

QString notKeptText()
{
    return kit::localized(QStringLiteral("Your keyring did not keep your sign-in: it refused or did not answer in time. "
                                         "You will need to sign in again the next time Velora starts."));
}

QString untilQuitTitle()
{
    return kit::localized(QStringLiteral("Signed in until Velora quits"));
}

QString keptLateTitle()
{
    return kit::localized(QStringLiteral("Sign-in kept"));
}

QString keptLateText()
{
    return kit::localized(QStringLiteral("Your keyring kept your sign-in after all, so you will still be signed in the "
                                         "next time Velora starts."));
}

QString reasonText(TokenKeeping keeping)
{
    switch (keeping) {
    case TokenKeeping::noKeyring:
        return noKeyringText();
    case TokenKeeping::keptLate:
        return keptLateText();
    case TokenKeeping::beyondSession:
    case TokenKeeping::notKept:
        break;
    }
    return notKeptText();
}

rx::Observable<bool> noticeHiddenValues(const std::shared_ptr<Preferences>& preferences,
                                        const rx::Observable<rx::Unit>& dismissed)
{
    const auto signedOut = preferences->reactive()
                               ->token()
                               .asObservable()
                               .filter([](const std::optional<QString>& token) { return !token.has_value(); })
                               .map([](const std::optional<QString>&) { return true; });
    const auto signInKept = preferences->signInKeeping().map(
        [](TokenKeeping keeping) { return keeping == TokenKeeping::beyondSession; });
    return rx::merge(signInKept, signedOut, dismissed.map([](const rx::Unit&) { return true; }))
        .startWith(true)
        .distinctUntilChanged();
}

} // namespace

SignInNoticeViewModel::SignInNoticeViewModel(std::shared_ptr<Preferences> preferences)
    : noticeHidden_(rx::asDriver(noticeHiddenValues(preferences, dismiss_.asObservable()), true))
    , title_(rx::asDriver(preferences->signInKeeping()
                              .filter([](TokenKeeping keeping) { return keeping != TokenKeeping::beyondSession; })
                              .map([](TokenKeeping keeping) {
                                  return keeping == TokenKeeping::keptLate ? keptLateTitle() : untilQuitTitle();
                              })
                              .startWith(untilQuitTitle()),
                          untilQuitTitle()))
    , reason_(rx::asDriver(preferences->signInKeeping()
                               .filter([](TokenKeeping keeping) { return keeping != TokenKeeping::beyondSession; })
                               .map(reasonText)
                               .startWith(noKeyringText()),
                           noKeyringText()))
{
}

} // namespace velora
