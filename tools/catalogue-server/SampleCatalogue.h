#pragma once

#include <QString>

namespace velora::catalogue {

// The name of the sample account; its password is random.
inline const QString sampleAccountName = QStringLiteral("sample");

// Writes a sample catalogue into `root` (created if missing, must hold no catalogue yet):
// catalogue.json, accounts.json with one account, and pictures drawn here in every size class.
// Returns the account's token, fresh and random on every call, and puts its password, also
// random, into `password` when given. Throws velora::Error.
QString generateSampleCatalogue(const QString& root, QString* password = nullptr);

} // namespace velora::catalogue
