#include "UserDefaults.h"

#include "PreferenceKeys.h"
#include "ReactivePreferences.h"

#include "Model/RotateInterval.h"
#include "foundation/Console.h"
#include "foundation/KeychainSecretStore.h"
#include "rx/Schedulers.h"

#include <QJsonObject>

namespace velora {

namespace keys = preference_keys;

namespace {

template<class T>
QVariant optionalValue(const std::optional<T>& value)
{
    if (!value)
        return {};
    return QVariant::fromValue(*value);
}

// The player values are kept as the dictionaries of their JSON form.
template<class V>
V readPlayerValue(const DefaultsStore& store, const char* key)
{
    const auto dictionary = store.value<QVariantMap>(QLatin1String(key));
    if (!dictionary)
        return V::defaultValue();
    return V::fromJSON(QJsonObject::fromVariantMap(*dictionary)).value_or(V::defaultValue());
}

template<class V>
void writePlayerValue(DefaultsStore& store, const char* key, const V& value)
{
    store.setObject(QLatin1String(key), value.toJSON().toVariantMap());
}

// Rewrites the defaults file only when the record changes.
void recordTokenWithdrawn(DefaultsStore& store, bool withdrawn)
{
    if (store.boolean(keys::tokenWithdrawn) != withdrawn)
        store.setObject(keys::tokenWithdrawn, withdrawn ? QVariant(true) : QVariant());
}

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::create(std::shared_ptr<DefaultsStore> store,
                                                   std::shared_ptr<SecretStore> secrets)
{
    std::shared_ptr<UserDefaults> defaults(new UserDefaults(std::move(store), std::move(secrets)));
    defaults->registerFallbacks();
    defaults->loadToken();
    defaults->moveTokenToSecrets();
    return defaults;
}

std::shared_ptr<UserDefaults> UserDefaults::veloraDefaults()
{
    static const auto defaults = create(DefaultsStore::standard(), KeychainSecretStore::standard());
    return defaults;
}

UserDefaults::UserDefaults(std::shared_ptr<DefaultsStore> store, std::shared_ptr<SecretStore> secrets)
    : store_(std::move(store))
    , secrets_(std::move(secrets))
{
}

void UserDefaults::registerFallbacks()
{
    store_->registerDefaults({
        {keys::menuEnabled, menuEnabledDefault},
        {keys::shouldAskToKeepMenuApp, shouldAskToKeepMenuAppDefault},
        {keys::supportAllDesktops, supportAllDesktopsDefault},
        {keys::notificationEnabled, notificationEnabledDefault},
        {keys::isFirstLaunch, isFirstLaunchDefault},
        {keys::lastCrashDate, QVariant::fromValue(lastCrashDateDefault)},
        {keys::minLaunchCount, minLaunchCountDefault},
        {keys::minImagesSetManually, minImagesSetManuallyDefault},
        {keys::minCollectionsAddedToRoll, minCollectionsAddedToRollDefault},
        {keys::daysSinceCrash, daysSinceCrashDefault},
    });
}

// Earlier versions kept the token in the defaults file. It leaves the file only once the
// secret store confirms it kept the token (keepToken removes it then); until then it is moved
// again at every start.
void UserDefaults::moveTokenToSecrets()
{
    if (const auto legacy = store_->value<QString>(keys::token))
        setToken(*legacy);
    else if (store_->object(keys::token).isValid())
        store_->removeObject(keys::token);
}

void UserDefaults::loadToken()
{
    if (store_->boolean(keys::tokenWithdrawn)) {
        // The keyring may still hold a token signed out since: the session starts signed out.
        std::lock_guard lock(tokenMutex_);
        keepToken(std::nullopt, 0);
        return;
    }
    secrets_->read(keys::token)
        .subscribe(
            [weak = weak_from_this()](const std::optional<QString>& stored) {
                const auto self = weak.lock();
                if (!self)
                    return;
                std::lock_guard lock(self->tokenMutex_);
                // A token written meanwhile is newer than what was read.
                if (self->tokenWriteCount_ != 0 || self->token_ == stored)
                    return;
                self->token_ = stored;
                self->tokenWrites_.onNext(stored);
            },
            // The store said why; the session starts signed out, and the user is told.
            [weak = weak_from_this()](std::exception_ptr) {
                const auto self = weak.lock();
                if (!self)
                    return;
                std::lock_guard lock(self->tokenMutex_);
                if (self->tokenWriteCount_ != 0)
                    return;
                self->loss_ = SignInLoss::keyringLocked;
                self->losses_.onNext(SignInLoss::keyringLocked);
            });
}

rx::Observable<std::optional<QString>> UserDefaults::tokenValues() const
{
    using Token = std::optional<QString>;
    return rx::Observable<Token>::create([weak = weak_from_this()](rx::AnyObserver<Token> observer) {
        const auto self = weak.lock();
        if (!self) {
            observer.onCompleted();
            return rx::Disposable();
        }
        // Under the lock, so no write falls between the value now and the first announcement.
        std::lock_guard lock(self->tokenMutex_);
        observer.onNext(self->token_);
        return self->tokenWrites_.asObservable().subscribe(observer);
    });
}

rx::Observable<TokenKeeping> UserDefaults::signInKeeping() const
{
    return signInKeeping_.asObservable();
}

void UserDefaults::endSignIn(const QString& token, SignInLoss why)
{
    std::lock_guard lock(tokenMutex_);
    if (token_ != token)
        return;
    setToken(std::nullopt);
    loss_ = unansweredChange_ == token ? SignInLoss::passwordChangedHere : why;
    losses_.onNext(*loss_);
}

void UserDefaults::notePasswordChangeUnanswered(const QString& token)
{
    std::lock_guard lock(tokenMutex_);
    unansweredChange_ = token;
}

rx::Observable<SignInLoss> UserDefaults::signInLosses() const
{
    return rx::Observable<SignInLoss>::create([weak = weak_from_this()](rx::AnyObserver<SignInLoss> observer) {
        const auto self = weak.lock();
        if (!self) {
            observer.onCompleted();
            return rx::Disposable();
        }
        std::lock_guard lock(self->tokenMutex_);
        if (self->loss_)
            observer.onNext(*self->loss_);
        return self->losses_.asObservable().subscribe(observer);
    });
}

std::optional<QString> UserDefaults::token() const
{
    std::lock_guard lock(tokenMutex_);
    return token_;
}

void UserDefaults::setToken(const std::optional<QString>& token)
{
    const bool legacy = store_->object(keys::token).isValid();
    std::lock_guard lock(tokenMutex_);
    // The held value again is no change: nothing is rewritten and nobody hears of it.
    if (!legacy && token_ == token)
        return;
    // Which sign-in this write begins, 0 for none.
    quint64 signIn = 0;
    if (!token_ && token) {
        signIn = ++signInCount_;
        signInLasts_ = true;
        loss_.reset();
    }
    // Recorded before the keyring hears of it: the sign-out holds whatever the keyring does. A
    // token left by an earlier version would sign the next start in again.
    if (!token) {
        recordTokenWithdrawn(*store_, true);
        if (legacy)
            store_->removeObject(keys::token);
    }
    token_ = token;
    ++tokenWriteCount_;
    // Also while the keyring has not kept this sign-in: the record above keeps the next start
    // signed out unless it keeps it late.
    keepToken(token, signIn);
    // Announced under the lock: of two writers racing, the last announcement is the value that
    // stays, and an observer writing in turn reaches the keyring after this write.
    tokenWrites_.onNext(token);
}

void UserDefaults::keepToken(const std::optional<QString>& token, quint64 signIn)
{
    // The time runs on a queue of its own: neither the main thread nor the keychain's is needed
    // for it to run out.
    static const auto timerQueue = std::make_shared<dispatch::SerialQueue>("velora.secrets.limit");
    const quint64 write = ++secretWriteCount_;
    // Guarded by tokenMutex_.
    const auto reported = std::make_shared<bool>(false);
    const auto settle = [weak = weak_from_this(), write, token, signIn, reported](TokenKeeping keeping, bool answered) {
        if (const auto self = weak.lock())
            self->settleToken(write, token, signIn, keeping, answered, *reported);
    };
    secrets_->write(keys::token, token)
        .map([](bool lasting) { return lasting ? TokenKeeping::beyondSession : TokenKeeping::noKeyring; })
        .catchErrorJustReturn(TokenKeeping::notKept)
        .subscribe([settle](TokenKeeping keeping) { settle(keeping, true); });
    rx::Observable<int>::timer(secretStoreLimit, rx::Schedulers::serial(timerQueue)).subscribe([settle](int) {
        settle(TokenKeeping::notKept, false);
    });
}

void UserDefaults::settleToken(quint64 write, const std::optional<QString>& token, quint64 signIn, TokenKeeping keeping,
                               bool answered, bool& reported)
{
    std::lock_guard lock(tokenMutex_);
    if (!reported) {
        reported = true;
        if (!answered && token && token_)
            console(QStringLiteral("Secret store did not answer within %1 s; the token is kept for this session only")
                        .arg(secretStoreLimit.count()));
        // Only while that sign-in lasts: not after a sign-out, nor once another began.
        if (signIn != 0 && signIn == signInCount_ && token_) {
            if (keeping != TokenKeeping::beyondSession) {
                // Said to last for this session only, so the next start must not find it.
                signInLasts_ = false;
                recordTokenWithdrawn(*store_, true);
            }
            signInKeeping_.onNext(keeping);
        }
    }
    if (!answered || keeping != TokenKeeping::beyondSession)
        return;
    // A token left by an earlier version is outdated once the secret store holds a newer one, also
    // one kept late: the next start would sign in with it.
    if (token && store_->object(keys::token).isValid())
        store_->removeObject(keys::token);
    // Only the answer to the last call says what the keyring holds now: the token held, or none.
    if (write != secretWriteCount_)
        return;
    if (token_ && !signInLasts_) {
        console(QStringLiteral("Secret store kept the token after its time ran out; the sign-in is kept after all"));
        signInLasts_ = true;
        signInKeeping_.onNext(TokenKeeping::keptLate);
    }
    recordTokenWithdrawn(*store_, false);
}

std::optional<QString> UserDefaults::version() const { return store_->value<QString>(keys::version); }
void UserDefaults::setVersion(const std::optional<QString>& version) { store_->setObject(keys::version, optionalValue(version)); }

bool UserDefaults::menuEnabled() const { return store_->value<bool>(keys::menuEnabled).value_or(menuEnabledDefault); }
void UserDefaults::setMenuEnabled(bool enabled) { store_->setObject(keys::menuEnabled, enabled); }

std::optional<bool> UserDefaults::closeMenuApp() const { return store_->value<bool>(keys::closeMenuApp); }
void UserDefaults::setCloseMenuApp(std::optional<bool> close) { store_->setObject(keys::closeMenuApp, optionalValue(close)); }

bool UserDefaults::shouldAskToKeepMenuApp() const
{
    return store_->value<bool>(keys::shouldAskToKeepMenuApp).value_or(shouldAskToKeepMenuAppDefault);
}
void UserDefaults::setShouldAskToKeepMenuApp(bool ask) { store_->setObject(keys::shouldAskToKeepMenuApp, ask); }

bool UserDefaults::supportAllDesktops() const
{
    return store_->value<bool>(keys::supportAllDesktops).value_or(supportAllDesktopsDefault);
}
void UserDefaults::setSupportAllDesktops(bool all) { store_->setObject(keys::supportAllDesktops, all); }

bool UserDefaults::notificationEnabled() const
{
    return store_->value<bool>(keys::notificationEnabled).value_or(notificationEnabledDefault);
}
void UserDefaults::setNotificationEnabled(bool enabled) { store_->setObject(keys::notificationEnabled, enabled); }

bool UserDefaults::isFirstLaunch() const { return store_->value<bool>(keys::isFirstLaunch).value_or(isFirstLaunchDefault); }
void UserDefaults::setIsFirstLaunch(bool first) { store_->setObject(keys::isFirstLaunch, first); }

qint64 UserDefaults::numberOfSetImage() const { return store_->integer(keys::numberOfSetImage); }
void UserDefaults::setNumberOfSetImage(qint64 count) { store_->setObject(keys::numberOfSetImage, count); }

qint64 UserDefaults::numberOfAddedCollections() const { return store_->integer(keys::numberOfAddedCollections); }
void UserDefaults::setNumberOfAddedCollections(qint64 count) { store_->setObject(keys::numberOfAddedCollections, count); }

Date UserDefaults::lastCrashDate() const { return store_->value<Date>(keys::lastCrashDate).value_or(lastCrashDateDefault); }
void UserDefaults::setLastCrashDate(Date date) { store_->setObject(keys::lastCrashDate, QVariant::fromValue(date)); }

std::optional<Date> UserDefaults::lastWallpaperChangeDate() const { return store_->value<Date>(keys::lastWallpaperChangeDate); }
void UserDefaults::setLastWallpaperChangeDate(std::optional<Date> date)
{
    store_->setObject(keys::lastWallpaperChangeDate, optionalValue(date));
}

qint64 UserDefaults::minLaunchCount() const { return store_->integer(keys::minLaunchCount); }
void UserDefaults::setMinLaunchCount(qint64 count) { store_->setObject(keys::minLaunchCount, count); }

qint64 UserDefaults::minImagesSetManually() const { return store_->integer(keys::minImagesSetManually); }
void UserDefaults::setMinImagesSetManually(qint64 count) { store_->setObject(keys::minImagesSetManually, count); }

qint64 UserDefaults::minCollectionsAddedToRoll() const { return store_->integer(keys::minCollectionsAddedToRoll); }
void UserDefaults::setMinCollectionsAddedToRoll(qint64 count) { store_->setObject(keys::minCollectionsAddedToRoll, count); }

qint64 UserDefaults::daysSinceCrash() const { return store_->integer(keys::daysSinceCrash); }
void UserDefaults::setDaysSinceCrash(qint64 days) { store_->setObject(keys::daysSinceCrash, days); }

std::shared_ptr<RxPreferences> UserDefaults::reactive()
{
    std::call_once(reactiveOnce_, [this] { reactive_ = std::make_shared<ReactivePreferences>(weak_from_this()); });
    return reactive_;
}

RotateMode UserDefaults::rotateMode() const { return readPlayerValue<RotateMode>(*store_, rotateModeKey); }
void UserDefaults::setRotateMode(const RotateMode& mode) { writePlayerValue(*store_, rotateModeKey, mode); }

double UserDefaults::rotateInterval() const
{
    const double seconds = store_->real(QLatin1String(rotateIntervalKey));
    return seconds > 0 ? seconds : RotateInterval::defaultValue().rawValue();
}
void UserDefaults::setRotateInterval(double seconds) { store_->setObject(QLatin1String(rotateIntervalKey), seconds); }

PlayerStatus UserDefaults::playerStatus() const { return readPlayerValue<PlayerStatus>(*store_, playerStatusKey); }
void UserDefaults::setPlayerStatus(const PlayerStatus& status) { writePlayerValue(*store_, playerStatusKey, status); }

PlayerMode UserDefaults::playerMode() const { return readPlayerValue<PlayerMode>(*store_, playerModeKey); }
void UserDefaults::setPlayerMode(const PlayerMode& mode) { writePlayerValue(*store_, playerModeKey, mode); }

} // namespace velora
