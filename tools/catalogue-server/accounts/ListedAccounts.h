#pragma once

#include "KeptFolder.h"

#include <QList>
#include <QString>

namespace velora::catalogue {

// The accounts written by hand, accounts.json of the catalogue folder, in the file's order: each
// a token, and a name and password hash for one that signs in. Passwords written in clear are
// hashed on reading, and the file rewritten with the hashes in their place; every other byte of
// it stays as written.
class ListedAccounts {
public:
    struct Entry {
        QString token;
        // Each empty for an account without one.
        QString name;
        QString passwordHash;
    };

    // Throws velora::Error naming the first fault (the file not this user's alone (KeptFolder.h),
    // unreadable, not a list of accounts, an entry of the wrong form, one token twice, a password
    // hash of an unknown form), the file left as it is.
    static ListedAccounts read(const KeptFolder& folder);

    const QList<Entry>& entries() const { return entries_; }
    // The entry at `index` as a message names it: its place in the file, and its name if it has one.
    QString describe(qsizetype index) const;

private:
    QList<Entry> entries_;
};

} // namespace velora::catalogue
