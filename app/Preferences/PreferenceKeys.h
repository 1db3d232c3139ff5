#pragma once

#include <QString>

// The defaults-store keys of the preferences, each equal to its property's name.
namespace velora::preference_keys {

inline const QString token = QStringLiteral("token");
inline const QString version = QStringLiteral("version");
inline const QString menuEnabled = QStringLiteral("menuEnabled");
inline const QString closeMenuApp = QStringLiteral("closeMenuApp");
inline const QString shouldAskToKeepMenuApp = QStringLiteral("shouldAskToKeepMenuApp");
inline const QString supportAllDesktops = QStringLiteral("supportAllDesktops");
inline const QString notificationEnabled = QStringLiteral("notificationEnabled");
inline const QString isFirstLaunch = QStringLiteral("isFirstLaunch");
inline const QString numberOfSetImage = QStringLiteral("numberOfSetImage");
inline const QString numberOfAddedCollections = QStringLiteral("numberOfAddedCollections");
inline const QString lastCrashDate = QStringLiteral("lastCrashDate");
inline const QString lastWallpaperChangeDate = QStringLiteral("lastWallpaperChangeDate");
inline const QString minLaunchCount = QStringLiteral("minLaunchCount");
inline const QString minImagesSetManually = QStringLiteral("minImagesSetManually");
inline const QString minCollectionsAddedToRoll = QStringLiteral("minCollectionsAddedToRoll");
inline const QString daysSinceCrash = QStringLiteral("daysSinceCrash");

// No property: set from a sign-out, or a sign-in the keyring did not keep, until the keyring
// confirms it holds no token the next start should not have. Never the token itself.
inline const QString tokenWithdrawn = QStringLiteral("tokenWithdrawn");

} // namespace velora::preference_keys
