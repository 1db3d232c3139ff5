/*
 * Loads catalogue.json into records by id, checks them once, and then answers each request with
 * JSON built afresh from those records for one viewer, an empty viewer being nobody signed in.
 * Loading checks ids and references, builds every document on trial, looks at the pictures and
 * only then takes in the accounts, so that the builders can later look ids up without checks.
 * Accounts go by token: likes, names, name indexes and store ids all hang on it and must move
 * together. Changes go to the store first, and to memory once it has kept them.
 */
#include "Catalogue.h"

#include "JsonFile.h"
#include "ListedAccounts.h"
#include "PasswordHash.h"
#include "RandomSecret.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/DecodingError.h"
#include "Model/Section.h"
#include "foundation/Console.h"
#include "foundation/Error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace velora::catalogue {

namespace {

const QString kId = QStringLiteral("id");

// Ids name picture folders, so they are restricted to plain file-name characters.
void checkId(const QJsonObject& record, const QString& where)
{
    // No dot may come first, so ".." is no id. A missing id, or one that is not text, reads as
    // empty and is refused too.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    const QString id = record.value(kId).toString();
    if (!pattern.match(id).hasMatch())
        throw Error(QStringLiteral("%1: bad id \"%2\"").arg(where, id));
}

// Keeps the records by id and, where `order` is given, the ids as the file lists them, since the
// hash loses that order. An item that is no object reads as an empty record and fails in checkId.
QHash<QString, QJsonObject> indexById(const QJsonArray& records, const QString& where, QStringList* order)
{
    QHash<QString, QJsonObject> index;
    for (const QJsonValue& value : records) {
        const QJsonObject record = value.toObject();
        checkId(record, where);
        const QString id = record.value(kId).toString();
        if (index.contains(id))
            throw Error(QStringLiteral("%1: duplicate id \"%2\"").arg(where, id));
        index.insert(id, record);
        if (order)
            order->append(id);
    }
    return index;
}

// An item that is not text becomes an empty string, which checkReferences refuses at loading
// because no record has an empty id. A value that is no list gives no ids.
QStringList ids(const QJsonValue& value)
{
    QStringList result;
    for (const QJsonValue& id : value.toArray())
        result.append(id.toString());
    return result;
}

void checkReferences(const QStringList& references, const QHash<QString, QJsonObject>& targets, const QString& where)
{
    for (const QString& id : references)
        if (!targets.contains(id))
            throw Error(QStringLiteral("%1: unknown reference \"%2\"").arg(where, id));
}

// A null in the record is treated like a missing key, so the answer leaves the key out.
void copyIfPresent(const QJsonObject& from, QJsonObject& to, const char* key)
{
    const QJsonValue value = from.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isNull())
        to.insert(QLatin1String(key), value);
}

// The files of `folder` (those named, or all where none are), and of its folders to `depth`,
// that have more than one name: each with its path below `prefix` and its count of names.
QList<std::pair<QString, quint64>> hardLinked(const KeptFolder& folder, const QString& prefix, const QStringList& named, int depth)
{
    QList<std::pair<QString, quint64>> found;
    for (const QString& name : named.isEmpty() ? folder.names() : named) {
        struct stat info {};
        // A name that is not there is passed over. AT_SYMLINK_NOFOLLOW looks at a symbolic link
        // itself, which then counts as neither file nor folder.
        if (::fstatat(folder.descriptor(), QFile::encodeName(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        // Folders have several links by nature, so only regular files are counted.
        if (S_ISREG(info.st_mode) && info.st_nlink > 1)
            found.append({prefix + name, quint64(info.st_nlink)});
        // From the root with depth 2, `pictures` is entered with 1 and each picture's folder with
        // 0. Files there are still looked at, but folders below are not entered.
        if (!S_ISDIR(info.st_mode) || depth == 0)
            continue;
        try {
            if (const auto inner = folder.folder(name))
                found << hardLinked(*inner, prefix + name + QLatin1Char('/'), {}, depth - 1);
        } catch (const Error&) {
            // Refused as it is served.
        }
    }
    return found;
}

// The largest answers a catalogue may need, measured at loading: refused past the bound.
struct AnswerSizes {
    // Lists of every section, of every collection liked in part, of every collection found.
    qint64 sections = 1, favourites = 1, found = 15;
    // The size stands first, so std::max compares bytes and looks at the description only on a
    // tie.
    std::pair<qint64, QString> largest;

    void keep(qint64 bytes, const QString& what) { largest = std::max(largest, std::pair(bytes, what)); }
    void check()
    {
        keep(sections, QStringLiteral("its list of sections (/api/v1/sections)"));
        keep(favourites, QStringLiteral("the favourites of an account that likes a picture of every collection (/api/v1/favorites)"));
        keep(found, QStringLiteral("a search that finds every collection (/api/v1/search)"));
        // An answer of exactly the bound passes. The message gives the size in millions of bytes
        // but the bounds in MiB, so the two numbers do not compare directly: 1 MiB is about 1.05
        // MB.
        if (largest.first > Catalogue::maxAnswerSize)
            throw Error(QStringLiteral("catalogue.json cannot be served: %1 would be an answer of %2 MB, more than the %3 "
                                       "MiB the service sends as one answer (half of the %4 MiB it holds unsent for all "
                                       "its connections); make the catalogue smaller")
                            .arg(largest.second, QString::number(double(largest.first) / 1e6, 'f', 1))
                            .arg(Catalogue::maxAnswerSize / (1024 * 1024))
                            .arg(ConnectionBounds::mostUnsent / (1024 * 1024)));
    }
};

} // namespace

// Each name is at once the kind a request gives, the file name before .jpg and the key under
// `urls`, so renaming one changes all three.
const QStringList& pictureKinds()
{
    static const QStringList kinds{QStringLiteral("original"), QStringLiteral("large"), QStringLiteral("medium"),
                                   QStringLiteral("small")};
    return kinds;
}

Catalogue::Catalogue() = default;
Catalogue::Catalogue(Catalogue&&) noexcept = default;
Catalogue& Catalogue::operator=(Catalogue&&) noexcept = default;
Catalogue::~Catalogue() = default;

// Throws at a fault, and the caller then gets no catalogue, since the object stays local until the
// end. The accounts come last on purpose: reading them may rewrite accounts.json, and a catalogue
// refused for its own contents should leave that file and the store alone.
Catalogue Catalogue::load(const QString& root)
{
    Catalogue catalogue;
    catalogue.root_ = root;
    catalogue.folder_ = KeptFolder::open(root);
    const KeptFolder& folder = *catalogue.folder_;
    // All named in one refusal: a copy made of links has them all.
    const auto linked = hardLinked(folder, {},
                                          {QStringLiteral("catalogue.json"), QStringLiteral("accounts.json"),
                                           QStringLiteral("accounts.sqlite"), QStringLiteral("accounts.sqlite-wal"),
                                           QStringLiteral("accounts.sqlite-shm"), QStringLiteral("accounts.sqlite-journal"),
                                           QStringLiteral("pictures")},
                                          2);
    if (linked.size() == 1)
        KeptFolder::refuse(folder.pathOf(linked[0].first), QStringLiteral("has %1 names (hard links), not one").arg(linked[0].second));
    if (!linked.isEmpty()) {
        QStringList named;
        for (const auto& [name, names] : linked)
            named << QStringLiteral("%1 (%2 names)").arg(name).arg(names);
        throw Error(QStringLiteral("%1 holds %2 files that have more than one name (hard links), not one, so that what is "
                                   "done to them here is done elsewhere: %3; none is used, and each is left as it is")
                        .arg(root)
                        .arg(linked.size())
                        .arg(named.join(QStringLiteral(", "))));
    }
    const QJsonObject document = readJsonObject(folder, QStringLiteral("catalogue.json"));
    // A missing list reads as an empty one. Images get no order of their own, as answers reach
    // them through collections, thumbnails or their id.
    catalogue.images_ = indexById(document.value(QStringLiteral("images")).toArray(), QStringLiteral("images"), nullptr);
    catalogue.collections_ = indexById(document.value(QStringLiteral("collections")).toArray(),
                                       QStringLiteral("collections"), &catalogue.collectionOrder_);
    catalogue.categories_ = indexById(document.value(QStringLiteral("categories")).toArray(),
                                      QStringLiteral("categories"), &catalogue.categoryOrder_);
    catalogue.sections_ = indexById(document.value(QStringLiteral("sections")).toArray(), QStringLiteral("sections"),
                                    &catalogue.sectionOrder_);

    // Only a thumbnail that is text is checked. The document builders make the same test, so one
    // of another kind is left out of answers rather than refused.
    auto checkThumbnail = [&](const QJsonObject& record, const QString& where) {
        const QJsonValue thumbnail = record.value(QStringLiteral("thumbnail"));
        if (thumbnail.isString())
            checkReferences({thumbnail.toString()}, catalogue.images_, where);
    };
    // The hash is walked in no fixed order, so with several bad references the one named in the
    // message may differ from run to run.
    for (const QJsonObject& record : std::as_const(catalogue.collections_)) {
        checkReferences(ids(record.value(QStringLiteral("images"))), catalogue.images_, record.value(kId).toString());
        checkThumbnail(record, record.value(kId).toString());
    }
    for (const QJsonObject& record : std::as_const(catalogue.categories_)) {
        checkReferences(ids(record.value(QStringLiteral("collections"))), catalogue.collections_,
                        record.value(kId).toString());
        checkThumbnail(record, record.value(kId).toString());
    }
    for (const QJsonObject& record : std::as_const(catalogue.sections_)) {
        const QString where = record.value(kId).toString();
        checkThumbnail(record, where);
        for (const QJsonValue& segment : record.value(QStringLiteral("segments")).toArray()) {
            const QString type = segment[QStringLiteral("type")].toString();
            const QString id = segment[kId].toString();
            // sectionDocument takes any type but "category" for a collection. A new type let
            // through here must be handled there as well.
            if (type == QLatin1String("category"))
                checkReferences({id}, catalogue.categories_, where);
            else if (type == QLatin1String("collection"))
                checkReferences({id}, catalogue.collections_, where);
            else
                throw Error(QStringLiteral("%1: unknown segment type \"%2\"").arg(where, type));
        }
    }

    // Every document must be one the client accepts, or the client would refuse a whole list.
    // The longest base a picture's address may have, as answers are measured with it.
    catalogue.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1:65535/")));
    // Each measured too, as a signed-in account that likes nothing sees it: the longest form.
    const QString viewer = QStringLiteral("\n");
    // Any viewer that is not empty makes each picture carry "liked", and with no likes the value
    // is false, one byte longer than true.
    catalogue.likes_.insert(viewer, {});
    const auto size = [](const auto& document) { return qint64(QJsonDocument(document).toJson(QJsonDocument::Compact).size()); };
    AnswerSizes sizes;
    try {
        for (const QString& id : std::as_const(catalogue.sectionOrder_)) {
            // The ids come from the same indexById call that filled sections_, so the optional
            // holds a value. The decoded section below is thrown away: what counts is whether
            // decoding throws.
            const QJsonObject document = *catalogue.section(id, viewer);
            Section::fromJson(document, id);
            // Each item adds one byte for a comma. A list of n items has n - 1 commas and two
            // brackets, so 1 + n bytes besides the items, which is why the sum starts at 1. The
            // search sum starts at 15, the length of {"segments":[]}.
            sizes.sections += size(document) + 1;
        }
        for (const QString& id : std::as_const(catalogue.categoryOrder_)) {
            const QJsonObject document = *catalogue.category(id, viewer);
            Category::fromJson(document, id);
            sizes.keep(size(document), QStringLiteral("its category %1").arg(id));
        }
        for (const QString& id : std::as_const(catalogue.collectionOrder_)) {
            const QJsonObject document = *catalogue.collection(id, viewer);
            Collection::fromJson(document, id);
            sizes.keep(size(document), QStringLiteral("its collection %1").arg(id));
            sizes.favourites += size(document) + 1;
            // Measured with no viewer, as search() builds its segments without one.
            sizes.found += size(catalogue.segmentDocument(catalogue.collections_[id], QStringLiteral("collection"), {})) + 1;
        }
        // This also reaches pictures that no collection or thumbnail names, which image() can
        // still answer with.
        for (auto it = catalogue.images_.cbegin(); it != catalogue.images_.cend(); ++it)
            Image::fromJson(catalogue.imageDocument(it.key(), {}), it.key());
    } catch (const DecodingError& error) {
        throw Error(QStringLiteral("catalogue.json: ") + error.message());
    }
    sizes.keep(size(catalogue.categories(viewer)), QStringLiteral("its list of categories (/api/v1/categories)"));
    // keepAccounts takes any key of likes_ for the token of an account, so the viewer used for
    // measuring has to be gone before the accounts come in.
    catalogue.likes_.remove(viewer);
    sizes.check();

    // Every picture there is must be the user's own, as the files that tell what is served.
    for (auto it = catalogue.images_.cbegin(); it != catalogue.images_.cend(); ++it)
        for (const QString& kind : pictureKinds())
            catalogue.pictureFile(it.key(), kind);

    // The order matters: keepAccounts knows an account of accounts.json by its token being in
    // likes_, which loadAccounts puts there. Run the other way round, every listed account in the
    // store would count as gone.
    const QStringList listed = catalogue.loadAccounts(folder);
    catalogue.keepAccounts(folder, listed);
    return catalogue;
}

namespace {

// Joins items as in a sentence: one item stays as it is, while 1, 2 and 3 become "1, 2 and 3".
QString listed(const QStringList& items)
{
    return items.size() < 2 ? items.join(QString())
                            : items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                                  items.last();
}

} // namespace

// Enters the accounts of accounts.json under their tokens and returns all those tokens in the
// file's order, for keepAccounts to record. An entry without a name gets likes but no place in
// accounts_ or the name indexes, so no sign-in by name finds it.
QStringList Catalogue::loadAccounts(const KeptFolder& folder)
{
    const ListedAccounts file = ListedAccounts::read(folder);
    QHash<QString, qsizetype> entryOfToken;
    QList<QString> named;
    QStringList tokens;
    for (qsizetype index = 0; index < file.entries().size(); ++index) {
        const ListedAccounts::Entry& entry = file.entries()[index];
        entryOfToken.insert(entry.token, index);
        tokens.append(entry.token);
        likes_.insert(entry.token, {});
        if (!entry.name.isEmpty()) {
            accounts_.insert(entry.token, {entry.name, entry.passwordHash});
            indexName(accountNameKeys(entry.name), entry.token);
            named.append(entry.token);
        }
    }

    // Accounts stored before names compared as they do now may be one name: each is kept, and a
    // sign-in under that name takes the one whose password it gives.
    QSet<QString> told;
    for (const QString& token : std::as_const(named)) {
        if (told.contains(token))
            continue;
        QList<QString> group{token};
        // The group grows while it is walked, hence the loop by index. A may share its folded key
        // with B, and B its typed key with C, so each newcomer's own name is looked up too, until
        // nothing new turns up.
        for (qsizetype at = 0; at < group.size(); ++at)
            for (const QString& other : tokensNamed(accountNameKeys(accounts_.value(group[at]).name)))
                if (!group.contains(other))
                    group.append(other);
        // Marking the whole group keeps its other members from telling of it again.
        told.unite(QSet<QString>(group.begin(), group.end()));
        if (group.size() < 2)
            continue;
        // The tokens came out of a set in no fixed order; sorting by place makes the message read
        // in the file's order.
        std::sort(group.begin(), group.end(),
                  [&](const QString& a, const QString& b) { return entryOfToken[a] < entryOfToken[b]; });
        QStringList described;
        for (const QString& member : std::as_const(group))
            described.append(file.describe(entryOfToken[member]));
        console(QStringLiteral("accounts.json: accounts %1 are one name; each is kept, and a sign-in under it "
                               "takes the one whose password it gives")
                    .arg(listed(described)));
    }
    return tokens;
}

// Joins what the store holds to what loadAccounts read. A stored account either belongs to an
// entry of accounts.json, found by its `listed` token, or has none and was made by signing up.
// Listed tokens the store does not know are added at the end, so every account served has an id in
// keptIds_, which each later change needs.
void Catalogue::keepAccounts(const KeptFolder& folder, const QStringList& listed)
{
    store_ = AccountStore::open(folder, maxAccounts, images_.size());
    const QString path = folder.pathOf(AccountStore::fileName);
    const auto refuse = [&](const QString& fault) { KeptFolder::refuse(path, fault); };
    QSet<QString> recorded;
    for (AccountStore::Account& kept : store_->takeAccounts()) {
        QString token = kept.listed;
        if (!kept.listed.isEmpty()) {
            recorded.insert(kept.listed);
            // Gone from accounts.json: left on disk, known no more.
            if (!likes_.contains(kept.listed))
                continue;
            keptIds_.insert(kept.listed, kept.id);
            // A token in the store replaces the one in accounts.json, and the stored password hash
            // replaces the file's, just as retoken does when a password changes.
            if (!kept.token.isEmpty()) {
                // Tested before the move: retoken inserts under the new token and would overwrite
                // the likes of an account already there.
                if (likes_.contains(kept.token))
                    refuse(QStringLiteral("gives an account a token another account has"));
                retoken(kept.listed, kept.token, kept.passwordHash);
                token = kept.token;
            }
        } else {
            if (likes_.contains(kept.token))
                refuse(QStringLiteral("gives an account a token another account has"));
            token = kept.token;
            addAccount(token, {kept.name, kept.passwordHash}, accountNameKeys(kept.name), kept.id);
        }
        // Likes of pictures gone from the catalogue stay on disk, unused.
        QSet<QString>& liked = likes_[token];
        for (const QString& image : std::as_const(kept.likes))
            if (images_.contains(image))
                liked.insert(image);
    }
    // Goes by the tokens as read rather than by likes_, whose keys by now include replaced tokens
    // and accounts made by signing up.
    QStringList unrecorded;
    for (const QString& token : listed)
        if (!recorded.contains(token))
            unrecorded.append(token);
    if (!unrecorded.isEmpty()) {
        const auto ids = store_->addListed(unrecorded);
        if (!ids)
            throw Error(QStringLiteral("cannot write %1").arg(path));
        // The ids are taken in the order the tokens were passed. None of these accounts was given
        // another token above, as that happens to recorded ones alone, so the listed token is
        // still the key.
        for (qsizetype i = 0; i < unrecorded.size(); ++i)
            keptIds_.insert(unrecorded[i], ids->at(i));
    }
    // Loaded: what follows is served, and reads go on while a change waits for a lock.
    store_->serveWithoutWaiting();
}

// Tells why the store has just failed to keep a change: a lock, or anything else. Callers return
// it before they touch memory, so what is served does not run ahead of what is on disk.
Catalogue::Change Catalogue::notMade() const
{
    return store_->locked() ? Change::locked : Change::notKept;
}

// Moves everything that hangs on a token to another: likes, store id, account and both name
// indexes. A map forgotten here would keep the old token half alive or lose part of the account.
// `to` must not be in use, as the inserts replace what they find.
void Catalogue::retoken(const QString& from, const QString& to, const QString& passwordHash)
{
    likes_.insert(to, likes_.take(from));
    keptIds_.insert(to, keptIds_.take(from));
    const auto account = accounts_.constFind(from);
    // An account without a name has no entry here, so only its likes and its id move, and the hash
    // given is not used.
    if (account == accounts_.cend())
        return;
    // A copy, because erasing ends the entry the iterator points to.
    Account renamed = *account;
    renamed.passwordHash = passwordHash;
    accounts_.erase(account);
    const AccountNameKeys keys = accountNameKeys(renamed.name);
    // Removed as a pair of key and token, since other accounts may stand under the same key and
    // must stay there.
    tokensByFoldedName_.remove(keys.folded, from);
    tokensByTypedName_.remove(keys.typed, from);
    indexName(keys, to);
    accounts_.insert(to, renamed);
}

// Enters a named account in every map at once. The token must be new, or the first insert would
// empty the likes of the account that has it.
void Catalogue::addAccount(const QString& token, const Account& account, const AccountNameKeys& keys, qint64 keptId)
{
    likes_.insert(token, {});
    accounts_.insert(token, account);
    indexName(keys, token);
    keptIds_.insert(token, keptId);
}

void Catalogue::indexName(const AccountNameKeys& keys, const QString& token)
{
    tokensByFoldedName_.insert(keys.folded, token);
    tokensByTypedName_.insert(keys.typed, token);
}

// Finds the accounts that share either key with the name, each once even if both keys lead to it.
// A name with an empty folded key finds nobody, whatever its typed key is.
QSet<QString> Catalogue::tokensNamed(const AccountNameKeys& keys) const
{
    if (keys.folded.isEmpty())
        return {};
    const QList<QString> folded = tokensByFoldedName_.values(keys.folded);
    const QList<QString> typed = tokensByTypedName_.values(keys.typed);
    return QSet<QString>(folded.begin(), folded.end()).unite(QSet<QString>(typed.begin(), typed.end()));
}

// Copies tokens and hashes out, so that matchingAccount can do its slow work on the copies without
// reading the catalogue. Accounts without a password are left out, so no password can open them.
QList<Catalogue::StoredPassword> Catalogue::passwordsNamed(const QString& name) const
{
    QList<StoredPassword> found;
    for (const QString& token : tokensNamed(accountNameKeys(name)))
        if (const QString& hash = accounts_.value(token).passwordHash; !hash.isEmpty())
            found.append({token, hash});
    return found;
}

// Each hash tried costs a whole key derivation, so the time grows with the number of accounts
// under the name. An empty password is turned away before the first one.
std::optional<QString> Catalogue::matchingAccount(const QList<StoredPassword>& accounts, const QString& password)
{
    if (password.isEmpty())
        return std::nullopt;
    for (const StoredPassword& account : accounts)
        if (passwordMatches(account.hash, password))
            return account.token;
    return std::nullopt;
}

// A name will do if something is left of it once it is made canonical and folded; one that folds
// to nothing could never be found again by tokensNamed.
bool Catalogue::nameAllowed(const QString& name)
{
    return !accountNameKeys(canonicalAccountName(name)).folded.isEmpty();
}

// Looks the name up in its canonical form, the form signUpHashed tests and stores, so the two
// agree on what is taken.
bool Catalogue::nameTaken(const QString& name) const
{
    return !tokensNamed(accountNameKeys(canonicalAccountName(name))).isEmpty();
}

// Tests every condition itself, even if nameTaken was asked earlier: the password is hashed before
// this call, and the name may have been taken or the room used up in the meantime. `token` is set
// only when the account is made.
Catalogue::Change Catalogue::signUpHashed(const QString& name, const QString& passwordHash, QString& token)
{
    const QString canonical = canonicalAccountName(name);
    const AccountNameKeys keys = accountNameKeys(canonical);
    if (passwordHash.isEmpty() || keys.folded.isEmpty() || !tokensNamed(keys).isEmpty() || !acceptsSignUps())
        return Change::refused;
    const QString made = randomSecret(24);
    // Kept by the store before memory knows it, so a token is not handed out for an account that a
    // restart would lose.
    const auto id = store_->addMade(made, canonical, passwordHash);
    if (!id)
        return notMade();
    addAccount(made, {canonical, passwordHash}, keys, *id);
    token = made;
    return Change::done;
}

// A new password brings a new token, and the old one ends with the change. `token` is both input
// and result and stays as it was unless the answer is done. An account without a name is refused,
// as it has no entry in accounts_.
Catalogue::Change Catalogue::changePassword(QString& token, const QString& passwordHash)
{
    if (!accounts_.contains(token) || passwordHash.isEmpty())
        return Change::refused;
    const QString fresh = randomSecret(24);
    if (!store_->setPassword(keptIds_.value(token), fresh, passwordHash))
        return notMade();
    // retoken takes the old token by reference, so `token` may be overwritten only after it
    // returns.
    retoken(token, fresh, passwordHash);
    token = fresh;
    return Change::done;
}

// Empty both for a token not known and for an account without a name, so it cannot tell the two
// apart.
QString Catalogue::accountName(const QString& token) const
{
    return accounts_.value(token).name;
}

// Both arguments are held against known values before they become part of a path. The result says
// only that the path existed a moment ago; picture() goes through the kept folders instead and
// reads from an open descriptor.
std::optional<QString> Catalogue::picturePath(const QString& imageId, const QString& kind) const
{
    if (!images_.contains(imageId) || !pictureKinds().contains(kind))
        return std::nullopt;
    const QString path = QDir(root_).filePath(QStringLiteral("pictures/%1/%2.jpg").arg(imageId, kind));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

// Goes down from the open root one folder at a time, so KeptFolder judges each step. A missing
// folder gives nothing. A refused one throws Error, which servedKinds and picture catch, while
// load lets it end the loading.
std::optional<KeptFolder> Catalogue::pictureFolder(const QString& imageId) const
{
    const auto pictures = folder_->folder(QStringLiteral("pictures"));
    return pictures ? pictures->folder(imageId) : std::nullopt;
}

KeptFolder::Descriptor Catalogue::pictureFile(const QString& imageId, const QString& kind) const
{
    const auto image = pictureFolder(imageId);
    return image ? image->file(kind + QStringLiteral(".jpg")) : KeptFolder::Descriptor();
}

// Asks the disk at every call, so an answer names just the kinds that could be opened at that
// moment. A refused folder leaves no kinds at all, a refused file only takes out its own.
QStringList Catalogue::servedKinds(const QString& imageId) const
{
    QStringList kinds;
    std::optional<KeptFolder> image;
    try {
        image = pictureFolder(imageId);
    } catch (const Error&) {
        return kinds;
    }
    for (const QString& kind : pictureKinds()) {
        try {
            if (image && image->file(kind + QStringLiteral(".jpg")))
                kinds.append(kind);
        } catch (const Error&) {
        }
    }
    return kinds;
}

std::optional<QByteArray> Catalogue::picture(const QString& imageId, const QString& kind) const
{
    if (!images_.contains(imageId) || !pictureKinds().contains(kind))
        return std::nullopt;
    try {
        const KeptFolder::Descriptor file = pictureFile(imageId, kind);
        QFile reader;
        // DontCloseHandle leaves the descriptor to `file`, which owns it and, being declared
        // first, outlives the reader. Without the flag it would be closed twice.
        if (!file || !reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return std::nullopt;
        return reader.readAll();
    } catch (const Error& error) {
        // A refusal is told on the console, while the caller gets the same answer as for a picture
        // that is not there.
        console(QStringLiteral("not served: ") + error.message());
        return std::nullopt;
    }
}

QJsonObject Catalogue::imageDocument(const QString& id, const QString& viewer) const
{
    // Callers pass ids that load or a lookup has checked. An unknown id would raise no error here
    // but give a document without details.
    const QJsonObject& record = images_[id];
    QJsonObject document{{kId, id}};
    for (const char* key : {"slug", "source", "author", "palette", "tags"})
        copyIfPresent(record, document, key);
    QJsonObject urls;
    // The address is resolved against the base, so a base with a path needs its closing slash;
    // without it the last part of that path would be replaced.
    for (const QString& kind : servedKinds(id))
        urls.insert(kind, baseUrl_.resolved(QUrl(QStringLiteral("pictures/%1/%2.jpg").arg(id, kind))).toString());
    document.insert(QStringLiteral("urls"), urls);
    // With nobody signed in the key is left out rather than set to false.
    if (!viewer.isEmpty())
        document.insert(QStringLiteral("liked"), likes_[viewer].contains(id));
    return document;
}

// The short form of a category or collection, without its members, used in lists, in search
// results and as the head of the full documents. The type comes from the caller, not from the
// record.
QJsonObject Catalogue::segmentDocument(const QJsonObject& record, const QString& type, const QString& viewer) const
{
    QJsonObject document{{kId, record.value(kId)}, {QStringLiteral("type"), type}};
    for (const char* key : {"title", "slug", "subtitle"})
        copyIfPresent(record, document, key);
    const QJsonValue thumbnail = record.value(QStringLiteral("thumbnail"));
    if (thumbnail.isString())
        document.insert(QStringLiteral("thumbnail"), imageDocument(thumbnail.toString(), viewer));
    return document;
}

// Pictures keep the record's order, and one listed twice appears twice. Building each asks the
// disk for its kinds, so the cost grows with the size of the collection.
QJsonObject Catalogue::collectionDocument(const QJsonObject& record, const QString& viewer) const
{
    QJsonArray images;
    for (const QString& id : ids(record.value(QStringLiteral("images"))))
        images.append(imageDocument(id, viewer));
    return {{QStringLiteral("segment"), segmentDocument(record, QStringLiteral("collection"), viewer)},
            {QStringLiteral("images"), images}};
}

QJsonObject Catalogue::sectionDocument(const QJsonObject& record, const QString& viewer) const
{
    QJsonObject document{{kId, record.value(kId)}};
    for (const char* key : {"style", "title", "subtitle", "order"})
        copyIfPresent(record, document, key);
    const QJsonValue thumbnail = record.value(QStringLiteral("thumbnail"));
    if (thumbnail.isString())
        document.insert(QStringLiteral("thumbnail"), imageDocument(thumbnail.toString(), viewer));
    QJsonArray segments;
    for (const QJsonValue& segment : record.value(QStringLiteral("segments")).toArray()) {
        const QString type = segment[QStringLiteral("type")].toString();
        // Ids are unique only within one kind of record: a category and a collection may share
        // one, so the type has to choose the index.
        const auto& records = type == QLatin1String("category") ? categories_ : collections_;
        segments.append(segmentDocument(records[segment[kId].toString()], type, viewer));
    }
    document.insert(QStringLiteral("segments"), segments);
    return document;
}

QJsonArray Catalogue::sections(const QString& viewer) const
{
    QJsonArray result;
    for (const QString& id : sectionOrder_)
        result.append(sectionDocument(sections_[id], viewer));
    return result;
}

std::optional<QJsonObject> Catalogue::section(const QString& id, const QString& viewer) const
{
    if (!sections_.contains(id))
        return std::nullopt;
    return sectionDocument(sections_[id], viewer);
}

// Gives the short form alone; category() adds the collections of one.
QJsonArray Catalogue::categories(const QString& viewer) const
{
    QJsonArray result;
    for (const QString& id : categoryOrder_)
        result.append(segmentDocument(categories_[id], QStringLiteral("category"), viewer));
    return result;
}

// The collections inside come in their short form too, so their pictures have to be asked for
// through collection().
std::optional<QJsonObject> Catalogue::category(const QString& id, const QString& viewer) const
{
    if (!categories_.contains(id))
        return std::nullopt;
    const QJsonObject& record = categories_[id];
    QJsonArray collections;
    for (const QString& member : ids(record.value(QStringLiteral("collections"))))
        collections.append(segmentDocument(collections_[member], QStringLiteral("collection"), viewer));
    return QJsonObject{{QStringLiteral("segment"), segmentDocument(record, QStringLiteral("category"), viewer)},
                       {QStringLiteral("collections"), collections}};
}

std::optional<QJsonObject> Catalogue::collection(const QString& id, const QString& viewer) const
{
    if (!collections_.contains(id))
        return std::nullopt;
    return collectionDocument(collections_[id], viewer);
}

std::optional<QJsonObject> Catalogue::image(const QString& id, const QString& viewer) const
{
    if (!images_.contains(id))
        return std::nullopt;
    return imageDocument(id, viewer);
}

// One liked picture brings in its whole collection, the others in it marked as not liked. The
// order is the catalogue's, not that of liking, and a liked picture in no collection does not
// show.
QJsonArray Catalogue::favorites(const QString& viewer) const
{
    QJsonArray result;
    const QSet<QString>& liked = likes_[viewer];
    for (const QString& id : collectionOrder_) {
        const QStringList images = ids(collections_[id].value(QStringLiteral("images")));
        if (std::any_of(images.begin(), images.end(), [&](const QString& image) { return liked.contains(image); }))
            result.append(collectionDocument(collections_[id], viewer));
    }
    return result;
}

// Looks for the query as a piece of text, in any case, in the title, slug and subtitle of a
// collection and in the tags of its pictures. A tag thus finds the collections that hold the
// picture, not the picture itself.
QJsonObject Catalogue::search(const QString& query) const
{
    QJsonArray segments;
    const QString needle = query.trimmed();
    // Every text contains the empty one, so without this a query of spaces would find every
    // collection.
    if (needle.isEmpty())
        return {{QStringLiteral("segments"), segments}};
    auto matches = [&](const QJsonValue& text) { return text.toString().contains(needle, Qt::CaseInsensitive); };
    for (const QString& id : collectionOrder_) {
        const QJsonObject& record = collections_[id];
        bool found = matches(record.value(QStringLiteral("title"))) || matches(record.value(QStringLiteral("slug"))) ||
                     matches(record.value(QStringLiteral("subtitle")));
        for (const QString& image : ids(record.value(QStringLiteral("images")))) {
            for (const QJsonValue& tag : images_[image].value(QStringLiteral("tags")).toArray())
                found = found || matches(tag);
        }
        if (found)
            segments.append(segmentDocument(record, QStringLiteral("collection"), {}));
    }
    return {{QStringLiteral("segments"), segments}};
}

// Works out the likes as they are to be, sends the store the difference, and takes the new set
// over once it is kept. Pictures outside the named collection are passed over silently, and one in
// both lists ends up not liked, because removal comes second.
Catalogue::Change Catalogue::editLikes(const QString& viewer, const QString& collectionId, const QStringList& insert,
                                      const QStringList& remove)
{
    // A token may end while its change waits for a lock.
    if (!collections_.contains(collectionId) || !likes_.contains(viewer))
        return Change::refused;
    const QStringList images = ids(collections_[collectionId].value(QStringLiteral("images")));
    // The test above has to come first: on a token that has ended, operator[] would add an empty
    // entry and make the token count as known again.
    const QSet<QString>& before = likes_[viewer];
    QSet<QString> after = before;
    for (const QString& id : insert)
        if (images.contains(id))
            after.insert(id);
    for (const QString& id : remove)
        if (images.contains(id))
            after.remove(id);
    // With a and b liked, inserting b and c and removing a gives b and c: c is added, a is
    // dropped, and b is not sent.
    const QSet<QString> added = after - before, dropped = before - after;
    // A change that alters nothing succeeds without a write, so the same request may come twice.
    if (added.isEmpty() && dropped.isEmpty())
        return Change::done;
    if (!store_->editLikes(keptIds_.value(viewer), QStringList(added.begin(), added.end()),
                           QStringList(dropped.begin(), dropped.end())))
        return notMade();
    likes_[viewer] = std::move(after);
    return Change::done;
}

// Made as a single edit over all pictures of the collection, so the store is asked once and
// pictures already in the wanted state are not written again.
Catalogue::Change Catalogue::likeAll(const QString& viewer, const QString& collectionId, bool liked)
{
    if (!collections_.contains(collectionId))
        return Change::refused;
    const QStringList images = ids(collections_[collectionId].value(QStringLiteral("images")));
    return liked ? editLikes(viewer, collectionId, images, {}) : editLikes(viewer, collectionId, {}, images);
}

} // namespace velora::catalogue
