#pragma once

#include "Preferences.h"
#include "SettingKeeperProtocol.h"

#include "foundation/DefaultsStore.h"
#include "foundation/SecretStore.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

namespace velora {

class ReactivePreferences;

// The preferences and the player settings over the defaults store, with the account token in
// the secret store. Creating one registers the fallbacks on its store, starts reading the token
// from the secret store and moves a token left in the store by an earlier version there.
//
// The token of the session is held in memory: a read never waits for the secret store, and a
// write takes effect at once, the store told afterwards. Until the store's first answer the
// token reads as absent; the answer is announced as a write is, unless a write came first.
//
// A sign-out is final whatever the keyring does with the calls it has not answered yet: the
// defaults store records at once that the keyring's token is withdrawn, and a start that finds
// that record starts signed out and asks the keyring to remove the token. A sign-in the keyring
// did not keep in time is recorded so too, until the keyring keeps it late while it lasts. The
// record goes once the keyring confirms the last call made, which holds the token held.
class UserDefaults final : public Preferences,
                           public SettingKeeperProtocol,
                           public std::enable_shared_from_this<UserDefaults> {
public:
    static std::shared_ptr<UserDefaults> create(std::shared_ptr<DefaultsStore> store,
                                                std::shared_ptr<SecretStore> secrets);
    // The standard defaults store with the user's keychain, built on first use.
    static std::shared_ptr<UserDefaults> veloraDefaults();

    static constexpr bool menuEnabledDefault = true;
    static constexpr bool shouldAskToKeepMenuAppDefault = true;
    static constexpr bool supportAllDesktopsDefault = true;
    static constexpr bool notificationEnabledDefault = true;
    static constexpr bool isFirstLaunchDefault = true;
    static constexpr Date lastCrashDateDefault = Date::distantPast();
    static constexpr qint64 minLaunchCountDefault = 2;
    static constexpr qint64 minImagesSetManuallyDefault = 5;
    static constexpr qint64 minCollectionsAddedToRollDefault = 3;
    static constexpr qint64 daysSinceCrashDefault = 7;

    // How long the secret store may take to keep a token before it counts as not kept.
    static constexpr std::chrono::seconds secretStoreLimit{5};

    static constexpr const char* rotateModeKey = "rotateMode";
    static constexpr const char* rotateIntervalKey = "rotateInterval";
    static constexpr const char* playerStatusKey = "playerStatus";
    static constexpr const char* playerModeKey = "playerMode";

    const std::shared_ptr<DefaultsStore>& store() const { return store_; }
    // The token now, then the token after every write, each on the thread that wrote it.
    rx::Observable<std::optional<QString>> tokenValues() const;

    std::optional<QString> token() const override;
    void setToken(const std::optional<QString>& token) override;
    rx::Observable<TokenKeeping> signInKeeping() const override;
    void endSignIn(const QString& token, SignInLoss why) override;
    void notePasswordChangeUnanswered(const QString& token) override;
    rx::Observable<SignInLoss> signInLosses() const override;
    std::optional<QString> version() const override;
    void setVersion(const std::optional<QString>& version) override;
    bool menuEnabled() const override;
    void setMenuEnabled(bool enabled) override;
    std::optional<bool> closeMenuApp() const override;
    void setCloseMenuApp(std::optional<bool> close) override;
    bool shouldAskToKeepMenuApp() const override;
    void setShouldAskToKeepMenuApp(bool ask) override;
    bool supportAllDesktops() const override;
    void setSupportAllDesktops(bool all) override;
    bool notificationEnabled() const override;
    void setNotificationEnabled(bool enabled) override;
    bool isFirstLaunch() const override;
    void setIsFirstLaunch(bool first) override;
    qint64 numberOfSetImage() const override;
    void setNumberOfSetImage(qint64 count) override;
    qint64 numberOfAddedCollections() const override;
    void setNumberOfAddedCollections(qint64 count) override;
    Date lastCrashDate() const override;
    void setLastCrashDate(Date date) override;
    std::optional<Date> lastWallpaperChangeDate() const override;
    void setLastWallpaperChangeDate(std::optional<Date> date) override;
    qint64 minLaunchCount() const override;
    void setMinLaunchCount(qint64 count) override;
    qint64 minImagesSetManually() const override;
    void setMinImagesSetManually(qint64 count) override;
    qint64 minCollectionsAddedToRoll() const override;
    void setMinCollectionsAddedToRoll(qint64 count) override;
    qint64 daysSinceCrash() const override;
    void setDaysSinceCrash(qint64 days) override;
    std::shared_ptr<RxPreferences> reactive() override;

    RotateMode rotateMode() const override;
    void setRotateMode(const RotateMode& mode) override;
    double rotateInterval() const override;
    void setRotateInterval(double seconds) override;
    PlayerStatus playerStatus() const override;
    void setPlayerStatus(const PlayerStatus& status) override;
    PlayerMode playerMode() const override;
    void setPlayerMode(const PlayerMode& mode) override;

private:
    UserDefaults(std::shared_ptr<DefaultsStore> store, std::shared_ptr<SecretStore> secrets);
    void registerFallbacks();
    void moveTokenToSecrets();
    void loadToken();
    // Hands `token` to the secret store and hears how it was kept; `signIn` is the number of the
    // sign-in the write began, 0 for none. Called under tokenMutex_, so the store gets the
    // calls in the order of their numbers.
    void keepToken(const std::optional<QString>& token, quint64 signIn);
    // The secret store's answer to the call numbered `write`, which handed it `token`, or its
    // time running out (`answered` false); `reported` says whether one came already.
    void settleToken(quint64 write, const std::optional<QString>& token, quint64 signIn, TokenKeeping keeping,
                     bool answered, bool& reported);

    const std::shared_ptr<DefaultsStore> store_;
    const std::shared_ptr<SecretStore> secrets_;
    // Held across a token announcement and the secret store's calls, which return at once, never
    // while waiting for their answers; recursive because an observer may write the token in turn,
    // and a store may answer at once.
    mutable std::recursive_mutex tokenMutex_;
    std::optional<QString> token_;
    quint64 tokenWriteCount_ = 0;
    quint64 signInCount_ = 0;
    quint64 secretWriteCount_ = 0;
    // False once the secret store did not keep the token of the sign-in held in time, until it
    // keeps it late.
    bool signInLasts_ = true;
    rx::PublishSubject<std::optional<QString>> tokenWrites_;
    rx::PublishSubject<TokenKeeping> signInKeeping_;
    // Guarded by tokenMutex_: the last loss, until a sign-in.
    std::optional<SignInLoss> loss_;
    // Guarded by tokenMutex_: the token of the last password change sent here that got no answer.
    std::optional<QString> unansweredChange_;
    rx::PublishSubject<SignInLoss> losses_;
    std::once_flag reactiveOnce_;
    std::shared_ptr<ReactivePreferences> reactive_;
};

} // namespace velora
