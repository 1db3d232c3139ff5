#pragma once

#include "foundation/Date.h"
#include "rx/Observable.h"

#include <QString>
#include <QtGlobal>
#include <memory>
#include <optional>

namespace velora {

class RxPreferences;

// How the secret store took the token of a sign-in.
enum class TokenKeeping {
    // It lasts beyond this session.
    beyondSession,
    // There is no keyring: it lasts for this session only.
    noKeyring,
    // The keyring refused it or did not answer in time: it lasts for this session only.
    notKept,
    // After notKept, the keyring kept it late while the sign-in lasted: it lasts beyond this
    // session after all.
    keptLate,
};

// Why a session is signed out that the user did not sign out of.
enum class SignInLoss {
    // The keyring did not give the kept sign-in at start (left locked, its prompt dismissed, or
    // no answer): this run starts signed out, and the keyring still holds it for the next start.
    keyringLocked,
    // The catalogue refused the token: the account changed elsewhere.
    endedElsewhere,
    // The same, met by a like, an unlike or a delete from Favorites, which was not made.
    endedElsewhereChangeLost,
    // The catalogue refused a token whose password change, sent from here, had no answer: the
    // change was made after all.
    passwordChangedHere,
};

// Typed access to the application's settings and small records. Every key lives in the
// defaults store except the account token, which lives in the secret store. A missing or
// mistyped stored value reads as the key's registered fallback (absent or 0 without one).
// Holders share one object; every get reads the store and every set writes through.
class Preferences {
public:
    virtual ~Preferences() = default;

    // Absent: signed out.
    virtual std::optional<QString> token() const = 0;
    virtual void setToken(const std::optional<QString>& token) = 0;
    // For each sign-in (a token set while none was held), how the secret store kept it, once
    // the store answered or its time ran out, and keptLate after notKept if it kept it later;
    // on any thread. None for a sign-in that ended, by a sign-out, before the answer came.
    virtual rx::Observable<TokenKeeping> signInKeeping() const = 0;
    // Signs out as setToken(nullopt) does, if `token` is still the one held (a token refused
    // after a newer sign-in ends nothing), and tells why.
    virtual void endSignIn(const QString& token, SignInLoss why) = 0;
    // A password change sent from here with `token` got no answer: a later refusal of that token
    // ends its sign-in as passwordChangedHere, whatever ended it as far as the caller knows.
    virtual void notePasswordChangeUnanswered(const QString& token) = 0;
    // The loss that ended the session's sign-in, if no sign-in came since, then each later one.
    virtual rx::Observable<SignInLoss> signInLosses() const = 0;
    virtual std::optional<QString> version() const = 0;
    virtual void setVersion(const std::optional<QString>& version) = 0;
    virtual bool menuEnabled() const = 0;
    virtual void setMenuEnabled(bool enabled) = 0;
    // Absent: never asked; true: quit completely; false: keep the menu-bar item.
    virtual std::optional<bool> closeMenuApp() const = 0;
    virtual void setCloseMenuApp(std::optional<bool> close) = 0;
    virtual bool shouldAskToKeepMenuApp() const = 0;
    virtual void setShouldAskToKeepMenuApp(bool ask) = 0;
    virtual bool supportAllDesktops() const = 0;
    virtual void setSupportAllDesktops(bool all) = 0;
    virtual bool notificationEnabled() const = 0;
    virtual void setNotificationEnabled(bool enabled) = 0;
    virtual bool isFirstLaunch() const = 0;
    virtual void setIsFirstLaunch(bool first) = 0;
    virtual qint64 numberOfSetImage() const = 0;
    virtual void setNumberOfSetImage(qint64 count) = 0;
    virtual qint64 numberOfAddedCollections() const = 0;
    virtual void setNumberOfAddedCollections(qint64 count) = 0;
    virtual Date lastCrashDate() const = 0;
    virtual void setLastCrashDate(Date date) = 0;
    virtual std::optional<Date> lastWallpaperChangeDate() const = 0;
    virtual void setLastWallpaperChangeDate(std::optional<Date> date) = 0;
    virtual qint64 minLaunchCount() const = 0;
    virtual void setMinLaunchCount(qint64 count) = 0;
    virtual qint64 minImagesSetManually() const = 0;
    virtual void setMinImagesSetManually(qint64 count) = 0;
    virtual qint64 minCollectionsAddedToRoll() const = 0;
    virtual void setMinCollectionsAddedToRoll(qint64 count) = 0;
    virtual qint64 daysSinceCrash() const = 0;
    virtual void setDaysSinceCrash(qint64 days) = 0;

    // The reactive view of this object; every call returns the same instance.
    virtual std::shared_ptr<RxPreferences> reactive() = 0;
};

} // namespace velora
