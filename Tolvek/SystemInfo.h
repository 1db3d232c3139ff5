#pragma once

#include <QString>
#include <QStringList>

// Facts about this build and the system it runs on. None fails: a missing fact reads as "".
namespace velora {

// The program's short version and name; build constants.
QString appVersion();
QString bundleName();

// The running system's version as major.minor.patch ("12.0.0" on Debian 12).
QString osVersion();
// Writes the leading dotted numbers of `version` as three numbers, missing ones as 0
// ("22.04" reads "22.4.0", "6.1.0-18-amd64" reads "6.1.0"); "" when it starts with no number.
QString versionTriple(const QString& version);

// The user's first three preferred languages joined by "," ("en-US,de").
QString preferredLanguage();
QString preferredLanguage(const QStringList& languages);
// The user's own choices among the locale's UI languages: Qt adds each choice's script and
// bare forms (en-US, en-Latn-US, en), so only the first tag of each language is kept, and the
// C locale names no language.
QStringList userLanguages(const QStringList& uiLanguages);

// The login name of the user running the program.
QString userName();

} // namespace velora
