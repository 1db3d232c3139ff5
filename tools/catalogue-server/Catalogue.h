#pragma once

#include "AccountName.h"
#include "PasswordHash.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace velora::catalogue {

// The catalogue directory in memory: records by id as written in catalogue.json, the accepted
// account tokens, and the likes of each account (kept in memory only).
class Catalogue {
public:
    // Reads catalogue.json and accounts.json under `root`; throws velora::Error naming the first
    // fault (unreadable file, broken reference, bad id, an account entry of the wrong form, one
    // token twice), so a broken directory never half-serves and the file is left as it is.
    // Passwords of accounts.json kept in clear are hashed, and the file rewritten without them;
    // every other byte of it stays as written.
    // Accounts that one name finds are kept, and named once on the console.
    static Catalogue load(const QString& root);

    // Accounts held at most, those of accounts.json included: sign-ups beyond are refused, so
    // memory stays bounded however long the service runs. The room left for sign-ups is divided by
    // user (whose process made the connection) as connection places are (UserShare.h): a user
    // holds at most its share of it, the users that made accounts counted, a newcomer too, and is
    // refused beyond as a full store refuses. So one user's sign-ups leave others their part; but
    // accounts are never taken back, so several users together can still fill the store.
    static constexpr qsizetype maxAccounts = 10000;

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
    };
    QList<StoredPassword> passwordsNamed(const QString& name) const;
    static std::optional<QString> matchingAccount(const QList<StoredPassword>& accounts, const QString& password);

    // A new account of `user` under the canonical form of `name`, kept in memory; none when an
    // account shares either name key, either text is empty, or the user may make no more.
    std::optional<QString> signUp(const QString& name, const QString& password, uint user)
    {
        return maySignUp(name, password, user) ? signUpHashed(name, hashPassword(password), user) : std::nullopt;
    }
    // A sign-up in two steps, so that its hash may run on another thread: whether one would make an
    // account now; then the account, with the password's hash (PasswordHash.h), if still free.
    bool maySignUp(const QString& name, const QString& password, uint user) const;
    std::optional<QString> signUpHashed(const QString& name, const QString& passwordHash, uint user);
    // Whether `user` may make an account: the store is not full and the user holds less than its share.
    bool acceptsSignUps(uint user) const;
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

    // Like changes for a known account; false for an unknown collection. Ids that are not
    // images of the collection are ignored; removals apply after insertions.
    bool editLikes(const QString& viewer, const QString& collectionId, const QStringList& insert,
                   const QStringList& remove);
    bool likeAll(const QString& viewer, const QString& collectionId, bool liked);

    // The picture file of one image and size class, if the catalogue has it.
    std::optional<QString> picturePath(const QString& imageId, const QString& kind) const;

private:
    QJsonObject imageDocument(const QString& id, const QString& viewer) const;
    QJsonObject segmentDocument(const QJsonObject& record, const QString& type, const QString& viewer) const;
    QJsonObject collectionDocument(const QJsonObject& record, const QString& viewer) const;
    QJsonObject sectionDocument(const QJsonObject& record, const QString& viewer) const;

    QString root_;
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
    // Reads the accounts; passwords found in clear are replaced by their hashes in the file.
    void loadAccounts(const QString& path);
    void indexName(const AccountNameKeys& keys, const QString& token);
    // The accounts whose names are one with a name of these keys.
    QSet<QString> tokensNamed(const AccountNameKeys& keys) const;

    QHash<QString, Account> accounts_;
    // Those of accounts.json.
    qsizetype storedAccounts_ = 0;
    // Accounts made by sign-up, counted by the user whose connection made each.
    QHash<uint, qsizetype> madeBy_;
    // Tokens by each name key, computed on loading. Accounts stored before names compared as they
    // do now may share a key; their passwords tell them apart.
    QMultiHash<QString, QString> tokensByFoldedName_;
    QMultiHash<QString, QString> tokensByTypedName_;
};

// `bytes` random bytes from the system's generator, as URL-safe base64.
QString randomSecret(int bytes);

// The size classes a picture can be served in, smallest last.
const QStringList& pictureKinds();

} // namespace velora::catalogue
