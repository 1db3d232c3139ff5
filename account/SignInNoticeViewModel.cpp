#include "SignInNoticeViewModel.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "rx/Rx.h"

namespace velora {

namespace {

rx::Observable<bool> noticeHiddenValues(const std::shared_ptr<Preferences>& preferences,
                                        const rx::Observable<rx::Unit>& dismissed)
{
    const auto signedIn = preferences->reactive()
                              ->token()
                              .asObservable()
                              .map([](const std::optional<QString>& token) { return token.has_value(); })
                              .distinctUntilChanged();
    // The first value is how the session began, not a sign-in.
    const auto afterChange = signedIn.skip(1).map(
        [preferences](bool signedIn) { return !signedIn || preferences->tokenKeptBeyondSession(); });
    return rx::merge(afterChange, dismissed.map([](const rx::Unit&) { return true; }))
        .startWith(true)
        .distinctUntilChanged();
}

} // namespace

SignInNoticeViewModel::SignInNoticeViewModel(std::shared_ptr<Preferences> preferences)
    : noticeHidden_(rx::asDriver(noticeHiddenValues(preferences, dismiss_.asObservable()), true))
{
}

} // namespace velora
