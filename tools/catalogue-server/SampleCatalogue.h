#pragma once

#include <QString>

namespace velora::catalogue {

// Writes a sample catalogue into `root` (created if missing, must hold no catalogue yet):
// catalogue.json, accounts.json with one account, and pictures drawn here in every size class.
// Returns the account's token, fresh and random on every call. Throws velora::Error.
QString generateSampleCatalogue(const QString& root);

} // namespace velora::catalogue
