#include "UserDefaults.h"

#include "PreferenceKeys.h"
#include "ReactivePreferences.h"

#include "Model/RotateInterval.h"
#include "foundation/KeychainSecretStore.h"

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

} // namespace

std::shared_ptr<UserDefaults> UserDefaults::create(std::shared_ptr<DefaultsStore> store,
                                                   std::shared_ptr<SecretStore> secrets)
{
    std::shared_ptr<UserDefaults> defaults(new UserDefaults(std::move(store), std::move(secrets)));
    defaults->registerFallbacks();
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
// secret store confirms it kept the token (setToken removes it then); until then it is moved
// again at every start.
void UserDefaults::moveTokenToSecrets()
{
    if (const auto legacy = store_->value<QString>(keys::token))
        setToken(*legacy);
    else if (store_->object(keys::token).isValid())
        store_->removeObject(keys::token);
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
        // The secret store may take a while, so it is read outside the lock; a write
        // announced meanwhile makes the reading start over, so none falls between the
        // current value and the first announcement.
        for (;;) {
            quint64 seen = 0;
            {
                std::lock_guard lock(self->tokenMutex_);
                seen = self->tokenWriteCount_;
            }
            const Token current = self->token();
            std::lock_guard lock(self->tokenMutex_);
            if (seen != self->tokenWriteCount_)
                continue;
            observer.onNext(current);
            return self->tokenWrites_.asObservable().subscribe(observer);
        }
    });
}

std::optional<QString> UserDefaults::token() const
{
    return secrets_->read(keys::token);
}

void UserDefaults::setToken(const std::optional<QString>& token)
{
    // The stored value again is no change: nothing is rewritten and nobody hears of it.
    if (!store_->object(keys::token).isValid() && secrets_->read(keys::token) == token)
        return;
    const bool kept = token ? secrets_->write(keys::token, *token) : secrets_->remove(keys::token);
    // A token left by an earlier version is outdated once the secret store holds a newer one.
    if (kept && store_->object(keys::token).isValid())
        store_->removeObject(keys::token);
    // What the store holds now, answered from memory after a write: of two writers racing,
    // the last announcement is the value that stays.
    std::lock_guard lock(tokenMutex_);
    ++tokenWriteCount_;
    tokenWrites_.onNext(secrets_->read(keys::token));
}

bool UserDefaults::tokenKeptBeyondSession() const
{
    return secrets_->keepsBeyondSession();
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
