#pragma once

#include "AccountName.h"
#include "AccountStore.h"
#include "ConnectionBounds.h"
#include "KeptFolder.h"
#include "PasswordHash.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <memory>
#include <optional>

namespace velora::catalogue {

// The catalogue directory in memory: records by id as written in catalogue.json, the accepted
// account tokens, and the likes of each account, each change to the last two kept on disk
// (AccountStore.h) before it is made here.
class Catalogue {
public:
    // Reads catalogue.json and accounts.json (ListedAccounts.h) under `root`, then what the service keeps of its
    // accounts there (AccountStore.h); throws velora::Error naming the first fault (the folder,
    // one of those files or a picture not this user's alone (KeptFolder.h), an unreadable
    // file, broken reference, bad id, an account entry of the wrong form, one token twice, a kept
    // file this service did not write or that holds more than it keeps), so a broken directory
    // never half-serves and the file is left as it is.
    // Passwords of accounts.json kept in clear are hashed, and the file rewritten without them;
    // every other byte of it stays as written.
    // Accounts that one name finds are kept, and named once on the console.
    static Catalogue load(const QString& root);
    Catalogue(Catalogue&&) noexcept;
    Catalogue& operator=(Catalogue&&) noexcept;
    ~Catalogue();

    // Accounts held at most, those of accounts.json included: sign-ups beyond are refused, so
    // what the service holds and keeps stays bounded however long it runs.
    static constexpr qsizetype maxAccounts = 10000;
    // An answer is at most this (half of what all connections may hold unsent, so that two of the
    // largest at once are both sent): a catalogue one of whose answers would be larger (its list of
    // sections, or the favourites of an account that likes a picture of every collection) is
    // refused at loading, as a connection would be reset before a byte of that answer went.
    static constexpr qint64 maxAnswerSize = ConnectionBounds::mostUnsent / 2;

    // What became of a change: made and kept on disk, refused as it stands, not made because it
    // could not be kept (the disk failed), or not made yet because another program holds the file
    // locked (to be tried again, see AnswerQueue.h); nothing changes but for the first.
    enum class Change { done, refused, notKept, locked };

    // Where picture URLs point; set once the server knows its port.
    void setBaseUrl(const QUrl& base) { baseUrl_ = base; }

    bool isAccount(const QString& token) const { return likes_.contains(token); }
    // The token of the account with this name and password; none for anything else. Names
    // compare by their keys (AccountName.h): case, look-alikes and invisible characters do not count.
    std::optional<QString> signIn(const QString& name, const QString& password) const
    {
        return matchingAccount(passwordsNamed(name), password);
    }
    // A sign-in in two steps, so that its hashes may run on another thread: the accounts whose
    // names are one with `name` and that have a password, with their hashes; then, on any thread,
    // the one of them whose password this is.
    struct StoredPassword {
        QString token;
        QString hash;
        bool operator==(const StoredPassword&) const = default;
    };
    QList<StoredPassword> passwordsNamed(const QString& name) const;
    static std::optional<QString> matchingAccount(const QList<StoredPassword>& accounts, const QString& password);

    // A new account under the canonical form of `name`, its token; none when an account shares
    // either name key, either text is empty, the store is full or the account cannot be kept.
    std::optional<QString> signUp(const QString& name, const QString& password)
    {
        QString token;
        return !password.isEmpty() && signUpHashed(name, hashPassword(password), token) == Change::done
                   ? std::optional(token)
                   : std::nullopt;
    }
    // Whether `name` may name an account: something of it shows (AccountName.h).
    static bool nameAllowed(const QString& name);
    // Whether an account has a name that is one with `name`.
    bool nameTaken(const QString& name) const;
    // The account made by a sign-up, with the password's hash (PasswordHash.h), which may have been
    // made on another thread meanwhile: refused where the name is not allowed or is taken by now.
    Change signUpHashed(const QString& name, const QString& passwordHash, QString& token);
    // Whether an account may be made: the store is not full.
    bool acceptsSignUps() const { return likes_.size() < maxAccounts; }
    // The password hash of a known account; empty for one without a password or an unknown token.
    QString passwordHash(const QString& token) const { return accounts_.value(token).passwordHash; }
    // Gives the account a new password hash and a new token, in `token`: the old token is known
    // no more. Refused for an unknown token or an empty hash.
    Change changePassword(QString& token, const QString& passwordHash);
    // The name of a known account; empty for an account without one or an unknown token.
    QString accountName(const QString& token) const;

    // Documents of the protocol; `viewer` is a known account token or empty for anonymous.
    // Each returns nothing for an unknown id.
    QJsonArray sections(const QString& viewer) const;
    std::optional<QJsonObject> section(const QString& id, const QString& viewer) const;
    QJsonArray categories(const QString& viewer) const;
    std::optional<QJsonObject> category(const QString& id, const QString& viewer) const;
    std::optional<QJsonObject> collection(const QString& id, const QString& viewer) const;
    std::optional<QJsonObject> image(const QString& id, const QString& viewer) const;
    QJsonArray favorites(const QString& viewer) const;
    QJsonObject search(const QString& query) const;

    // Says that a change waited as long as a lock is waited for, and was not made.
    void lockOutlasted() { store_->gaveUpWaiting(); }
    // The service stops: the store's last fold waits for a lock until `due` at most.
    void stopBy(rx::TimePoint due)
    {
        if (store_)
            store_->closeBy(due);
    }

    // Like changes for a known account, kept; refused for an unknown collection or account. Ids that are not
    // images of the collection are ignored; removals apply after insertions.
    Change editLikes(const QString& viewer, const QString& collectionId, const QStringList& insert,
                     const QStringList& remove);
    Change likeAll(const QString& viewer, const QString& collectionId, bool liked);

    // The picture file of one image and size class, if the catalogue has it.
    std::optional<QString> picturePath(const QString& imageId, const QString& kind) const;
    // Its bytes, read through the descriptors of the catalogue's folder; none for a file that is
    // not there or not this user's alone (KeptFolder.h), which the console names.
    std::optional<QByteArray> picture(const QString& imageId, const QString& kind) const;

private:
    Catalogue();
    QJsonObject imageDocument(const QString& id, const QString& viewer) const;
    QJsonObject segmentDocument(const QJsonObject& record, const QString& type, const QString& viewer) const;
    QJsonObject collectionDocument(const QJsonObject& record, const QString& viewer) const;
    QJsonObject sectionDocument(const QJsonObject& record, const QString& viewer) const;

    // The folder of an image's pictures, checked; none where there is none. Throws as pictureFile.
    std::optional<KeptFolder> pictureFolder(const QString& imageId) const;
    // The picture file of an image and size class, opened and checked; empty where there is none.
    // Throws velora::Error naming a file or folder on its way that is not this user's alone.
    KeptFolder::Descriptor pictureFile(const QString& imageId, const QString& kind) const;
    // The size classes of an image that picture() serves, judged as it judges them, quietly.
    QStringList servedKinds(const QString& imageId) const;

    QString root_;
    std::optional<KeptFolder> folder_;
    QUrl baseUrl_;
    QHash<QString, QJsonObject> images_;
    QHash<QString, QJsonObject> collections_;
    QHash<QString, QJsonObject> categories_;
    QHash<QString, QJsonObject> sections_;
    QStringList collectionOrder_;
    QStringList categoryOrder_;
    QStringList sectionOrder_;
    QHash<QString, QSet<QString>> likes_;
    struct Account {
        QString name;
        // Empty for an account without a password.
        QString passwordHash;
    };
    // Knows the accounts of accounts.json in `folder` (ListedAccounts.h) from now on, naming on the
    // console those that one name finds. Their tokens, in the file's order.
    QStringList loadAccounts(const KeptFolder& folder);
    // Reads what the service keeps in `folder`, making the file where there is none, and records
    // there the accounts of `listed` (accounts.json's) it does not hold yet.
    void keepAccounts(const KeptFolder& folder, const QStringList& listed);
    // The account of token `from` is known by `to` from now on, with this password hash.
    void retoken(const QString& from, const QString& to, const QString& passwordHash);
    // Why the store's last change was not made.
    Change notMade() const;
    // An account known from now on, with no likes, under `keys`, at `keptId` in the store.
    void addAccount(const QString& token, const Account& account, const AccountNameKeys& keys, qint64 keptId);
    void indexName(const AccountNameKeys& keys, const QString& token);
    // The accounts whose names are one with a name of these keys.
    QSet<QString> tokensNamed(const AccountNameKeys& keys) const;

    QHash<QString, Account> accounts_;
    // Where accounts and likes are kept, and each account's place there by token.
    std::unique_ptr<AccountStore> store_;
    QHash<QString, qint64> keptIds_;
    // Tokens by each name key, computed on loading. Accounts stored before names compared as they
    // do now may share a key; their passwords tell them apart.
    QMultiHash<QString, QString> tokensByFoldedName_;
    QMultiHash<QString, QString> tokensByTypedName_;
};

// The size classes a picture can be served in, smallest last.
const QStringList& pictureKinds();

} // namespace velora::catalogue
