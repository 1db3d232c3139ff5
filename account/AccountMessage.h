#pragma once

#include "Analytics/TrackerService.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace velora {

class Preferences;
class TrackerServiceProtocol;
struct WebLoadError;

// Where an account site page goes once its message has acted.
enum class AccountPageStep { stay, close, signedIn };

// Stores the token of a fresh sign-in or sign-up and reports it; a sign-up with `signUpSource`.
void storeAccountToken(const QString& token, bool signUp, Preferences& preferences, TrackerServiceProtocol& tracker,
                       TrackerService::Source signUpSource);

// Acts on a message of an account site page, wherever the page shows: stores or clears the token
// and reports sign-in, sign-up and sign-out. Only the exact types with a body of texts count;
// anything else stays.
AccountPageStep handleAccountMessage(const QVariantMap& message, Preferences& preferences,
                                     TrackerServiceProtocol& tracker, TrackerService::Source signUpSource);

// What the account screens say in place of a page at `address` (named by its origin) while
// another user of this computer serves it.
QString anotherUsersServiceText(const QUrl& address);

// What they say in place of the page at `address` that they could not load (nobody served it, or
// Velora refused to load from there).
QString unloadedPageText(const QUrl& address);

// What they say in place of the answer to a password change that never came.
QString unansweredPasswordChangeText();

// What they say in place of a page whose load ended with `error`.
QString failedPageText(const WebLoadError& error);
// Whether `error` is a password change sent whose answer never came: it may have been made.
bool isUnansweredPasswordChange(const WebLoadError& error);

} // namespace velora
