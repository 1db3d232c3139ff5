#pragma once

#include <QString>
#include <functional>

namespace velora::catalogue {

// The name of the sample account; its password is random.
inline const QString sampleAccountName = QStringLiteral("sample");

// Writes a sample catalogue into `root` (created if missing, must hold no catalogue yet):
// catalogue.json, accounts.json with one account, and pictures drawn here in every size class.
// It is drawn in a folder of its own beside `root`, renamed to `root` once whole where `root` is
// missing or empty, so a run ended at any moment leaves no half-made catalogue there; the folders
// that killed runs left there are removed first. Nothing is drawn where another user could rename
// what is drawn (the folder holding `root` is not this user's or root's, or others write it
// without the sticky bit), nor where `root` holds any of the files it would put there: none is
// ever replaced. Returns the account's token, fresh and random on every call, and puts its
// password, also random, into `password` when given. Where `stopped` turns true while it draws,
// it leaves off, removes what it drew and returns an empty token. Throws velora::Error.
QString generateSampleCatalogue(const QString& root, QString* password = nullptr,
                                const std::function<bool()>& stopped = {});

} // namespace velora::catalogue
