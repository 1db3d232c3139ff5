/*
 * Merges four streams, namely the keyring's answers, sign-outs, sign-in losses and the user's
 * dismissals, into one stream of optional title and text pairs, where an empty one means that
 * nothing is to be said. The constructor builds that stream three times from the same sources,
 * once for each driver it sets up, so the visibility, the title and the reason follow the same
 * events. Emptiness alone decides whether the banner is hidden. The two texts pass over empty
 * notices and keep their last words while the banner is away.
 */
#include "SignInNoticeViewModel.h"

#include "Preferences/Preferences.h"
#include "Preferences/RxPreferences.h"
#include "kit/Localized.h"
#include "rx/Rx.h"

namespace velora {

namespace {

// Goes with untilQuitTitle(), and the two are also what the title and reason drivers start from
// before any notice has come.
QString noKeyringText()
{
    return kit::localized(QStringLiteral("No Secret Service, such as GNOME Keyring or KWallet, is running to keep your "
                                         "sign-in, so you will need to sign in again the next time Velora starts."));
}

QString notKeptTitle()
{
    return kit::localized(QStringLiteral("Sign-in not kept by your keyring"));
}

// Worded to leave room for a late answer: keptLateText() can follow it and must not contradict it.
QString notKeptText()
{
    return kit::localized(QStringLiteral("Your keyring refused or did not answer in time. Unless it keeps your sign-in "
                                         "later, you will need to sign in again the next time Velora starts."));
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

// Used alone for a plain loss and, in lossNotice(), with one more sentence behind it, so it has to
// end as a full sentence.
QString endedText()
{
    return kit::localized(QStringLiteral("Your sign-in ended on this computer because your account changed elsewhere, "
                                         "for example its password was changed on another computer. Sign in again to "
                                         "bring your Favorites back."));
}

using Notice = std::optional<std::pair<QString, QString>>;

// A sign-in that lasts beyond the session says nothing. Until the keyring has answered for good,
// nothing is said that a later answer would take back.
Notice keepingNotice(TokenKeeping keeping)
{
    switch (keeping) {
    // The empty notice still goes through the merge, so a sign-in that lasts also takes down
    // whatever the banner was saying, such as an earlier loss.
    case TokenKeeping::beyondSession:
        return std::nullopt;
    case TokenKeeping::noKeyring:
        return std::pair(untilQuitTitle(), noKeyringText());
    case TokenKeeping::notKept:
        return std::pair(notKeptTitle(), notKeptText());
    case TokenKeeping::keptLate:
        return std::pair(keptLateTitle(), keptLateText());
    }
    return std::nullopt;
}

// Each named loss gives a pair, so a loss shows the banner even after the user has dismissed an
// earlier notice.
Notice lossNotice(SignInLoss loss)
{
    switch (loss) {
    case SignInLoss::keyringLocked:
        return std::pair(kit::localized(QStringLiteral("Started signed out")),
                         kit::localized(QStringLiteral(
                             "Your keyring stayed locked or did not answer, so Velora could not use your sign-in this "
                             "time. It is still kept: unlock your keyring when Velora next starts to stay signed in, "
                             "or sign in again now.")));
    case SignInLoss::endedElsewhere:
        return std::pair(kit::localized(QStringLiteral("Signed out")), endedText());
    case SignInLoss::endedElsewhereChangeLost:
        return std::pair(kit::localized(QStringLiteral("Signed out")),
                         endedText() + QLatin1Char(' ') +
                             kit::localized(QStringLiteral("The change you just made to your Favorites was not kept.")));
    case SignInLoss::passwordChangedHere:
        return std::pair(kit::localized(QStringLiteral("Password changed")),
                         kit::localized(QStringLiteral(
                             "The password change you sent from this computer was made, though its answer never came, "
                             "and it ended your sign-in. Sign in with the new password to bring your Favorites back.")));
    }
    return std::nullopt;
}

// What the banner says, none while it is put away: from such a sign-in and from its late keeping,
// and from a sign-in lost without the user's asking, until dismissed or signed out.
rx::Observable<Notice> notices(const std::shared_ptr<Preferences>& preferences, const rx::Observable<rx::Unit>& dismissed)
{
    // Only the absence of a token passes here, as an empty notice. An arriving token says nothing
    // by itself, since signInKeeping() speaks for it.
    const auto signedOut = preferences->reactive()
                               ->token()
                               .asObservable()
                               .filter([](const std::optional<QString>& token) { return !token.has_value(); })
                               .map([](const std::optional<QString>&) { return Notice(); });
    // A loss comes after the sign-out it makes, so the loss is what stays said.
    return rx::merge(std::vector<rx::Observable<Notice>>{preferences->signInKeeping().map(keepingNotice), signedOut,
                                                         preferences->signInLosses().map(lossNotice),
                                                         dismissed.map([](const rx::Unit&) { return Notice(); })})
        .startWith(Notice());
}

// Picks one half of each notice. Empty notices are dropped and not turned into empty text: after
// "Sign-in kept" is dismissed, the title stays "Sign-in kept" while the banner is hidden. The
// filter is also what allows the map to dereference the optional.
rx::Observable<QString> said(const rx::Observable<Notice>& notices, bool title)
{
    return notices.filter([](const Notice& notice) { return notice.has_value(); }).map([title](const Notice& notice) {
        return title ? notice->first : notice->second;
    });
}

} // namespace

// The drivers are built from dismiss_, so it must stay declared ahead of them in the class. When
// one notice follows another, as notKept and then keptLate, the hidden flag is false both times
// and distinctUntilChanged() passes it once, while the title and the reason both change.
SignInNoticeViewModel::SignInNoticeViewModel(std::shared_ptr<Preferences> preferences)
    : noticeHidden_(rx::asDriver(notices(preferences, dismiss_.asObservable())
                                     .map([](const Notice& notice) { return !notice.has_value(); })
                                     .distinctUntilChanged(),
                                 true))
    , title_(rx::asDriver(said(notices(preferences, dismiss_.asObservable()), true).startWith(untilQuitTitle()),
                          untilQuitTitle()))
    , reason_(rx::asDriver(said(notices(preferences, dismiss_.asObservable()), false).startWith(noKeyringText()),
                           noKeyringText()))
{
}

} // namespace velora
