#include "Catalogue.h"

#include "PasswordHash.h"

#include "Model/Category.h"
#include "Model/Collection.h"
#include "Model/DecodingError.h"
#include "Model/Section.h"
#include "foundation/Console.h"
#include "foundation/Error.h"

#include <QDir>
#include <QRandomGenerator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>

namespace velora::catalogue {

namespace {

const QString kId = QStringLiteral("id");

// What a JSON value is, as a message names it.
QString kindOf(const QJsonValue& value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return QStringLiteral("null");
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("text");
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Undefined:
        break;
    }
    return QStringLiteral("missing");
}

// The object of the file `name` in `folder`; its text too where `text` is given.
QJsonObject readObject(const KeptFolder& folder, const QString& name, QByteArray* text = nullptr)
{
    const QString path = folder.pathOf(name);
    const QByteArray bytes = folder.read(name);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        throw Error(QStringLiteral("%1 is not a JSON object: %2").arg(path, error.errorString()));
    if (!document.isObject())
        throw Error(QStringLiteral("%1 is %2, not a JSON object").arg(path, kindOf(QJsonValue(document.array()))));
    if (text)
        *text = bytes;
    return document.object();
}

// Ids name picture folders, so they are restricted to plain file-name characters.
void checkId(const QJsonObject& record, const QString& where)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}$"));
    const QString id = record.value(kId).toString();
    if (!pattern.match(id).hasMatch())
        throw Error(QStringLiteral("%1: bad id \"%2\"").arg(where, id));
}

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

// Where one member of an object, or one item of a list (with an empty key), lies in a JSON text.
struct Member {
    QString key;
    qsizetype keyBegin = 0, keyEnd = 0, valueBegin = 0, valueEnd = 0;
};

bool isJsonSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

qsizetype skipSpace(const QByteArray& text, qsizetype at)
{
    while (at < text.size() && isJsonSpace(text[at]))
        ++at;
    return at;
}

// The end of the value that starts at `at`, in a text the JSON reader has accepted.
qsizetype valueEnd(const QByteArray& text, qsizetype at)
{
    int depth = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            for (++at; at < text.size() && text[at] != '"'; ++at)
                if (text[at] == '\\')
                    ++at;
            if (depth == 0)
                return at + 1;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (c == '}' || c == ']') {
            if (depth == 0)
                return at;
            if (--depth == 0)
                return at + 1;
        } else if (depth == 0 && (c == ',' || isJsonSpace(c))) {
            return at;
        }
    }
    return at;
}

// The members of the object, or the items of the list, that opens at `open`.
QList<Member> membersAt(const QByteArray& text, qsizetype open)
{
    QList<Member> members;
    if (open >= text.size() || (text[open] != '{' && text[open] != '['))
        return members;
    const bool object = text[open] == '{';
    qsizetype at = skipSpace(text, open + 1);
    while (at < text.size() && text[at] != '}' && text[at] != ']') {
        Member member;
        member.keyBegin = member.keyEnd = at;
        if (object) {
            member.keyEnd = valueEnd(text, at);
            const QByteArray key = text.mid(at + 1, member.keyEnd - at - 2);
            member.key = key.contains('\\') ? QJsonDocument::fromJson('[' + text.mid(at, member.keyEnd - at) + ']')
                                                   .array()
                                                   .at(0)
                                                   .toString()
                                             : QString::fromUtf8(key);
            at = skipSpace(text, skipSpace(text, member.keyEnd) + 1);
        }
        member.valueBegin = at;
        member.valueEnd = at = valueEnd(text, at);
        if (member.valueEnd <= member.valueBegin)
            break;
        members.append(member);
        at = skipSpace(text, at);
        if (at < text.size() && text[at] == ',')
            at = skipSpace(text, at + 1);
    }
    return members;
}

struct Edit {
    qsizetype begin = 0, end = 0;
    QByteArray replacement;
};

// Edits that take out the members marked, with their separators, and leave every other byte.
void dropMembers(const QList<Member>& members, const QList<bool>& dropped, QList<Edit>& edits)
{
    qsizetype lastKept = -1;
    for (qsizetype i = 0; i < members.size(); ++i)
        if (!dropped[i])
            lastKept = i;
    if (lastKept < 0) {
        if (!members.isEmpty())
            edits.append({members.first().keyBegin, members.last().valueEnd, {}});
        return;
    }
    for (qsizetype i = 0; i < lastKept; ++i)
        if (dropped[i])
            edits.append({members[i].keyBegin, members[i + 1].keyBegin, {}});
    if (lastKept + 1 < members.size())
        edits.append({members[lastKept].valueEnd, members.last().valueEnd, {}});
}

QByteArray jsonString(const QString& text)
{
    const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return list.mid(1, list.size() - 2);
}

// The accounts file's text with the clear password of each entry listed (by its place) replaced
// by the hash given, in its place, or taken out where the hash is empty. Every other byte stays,
// so numbers, keys and order the service does not own come back as they were written.
QByteArray withPasswordsHashed(const QByteArray& text, const QList<std::pair<qsizetype, QString>>& hashes)
{
    const QString clearKey = QStringLiteral("password"), hashKey = QStringLiteral("passwordHash");
    QList<Edit> edits;
    const QList<Member> top = membersAt(text, skipSpace(text, text.startsWith("\xEF\xBB\xBF") ? 3 : 0));
    // The reader takes the last of a key given twice: an earlier list would keep its clear passwords.
    qsizetype list = -1;
    QList<bool> dropped(top.size(), false);
    for (qsizetype i = 0; i < top.size(); ++i)
        if (top[i].key == QLatin1String("accounts")) {
            if (list >= 0)
                dropped[list] = true;
            list = i;
        }
    if (list < 0)
        return {};
    dropMembers(top, dropped, edits);
    const QList<Member> entries = membersAt(text, top[list].valueBegin);
    for (const auto& [index, hash] : hashes) {
        if (index >= entries.size())
            return {};
        const QList<Member> fields = membersAt(text, entries[index].valueBegin);
        qsizetype read = -1;
        for (qsizetype i = 0; i < fields.size(); ++i)
            if (fields[i].key == clearKey)
                read = i;
        if (read < 0)
            return {};
        QList<bool> droppedFields(fields.size(), false);
        for (qsizetype i = 0; i < fields.size(); ++i)
            droppedFields[i] = fields[i].key == clearKey || (!hash.isEmpty() && fields[i].key == hashKey);
        if (!hash.isEmpty()) {
            droppedFields[read] = false;
            edits.append({fields[read].keyBegin, fields[read].keyEnd, jsonString(hashKey)});
            edits.append({fields[read].valueBegin, fields[read].valueEnd, jsonString(hash)});
        }
        dropMembers(fields, droppedFields, edits);
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QByteArray result;
    result.reserve(text.size() + edits.size() * 64);
    qsizetype copied = 0;
    for (const Edit& edit : std::as_const(edits)) {
        if (edit.begin < copied)
            return {};
        result.append(text.mid(copied, edit.begin - copied)).append(edit.replacement);
        copied = edit.end;
    }
    return result.append(text.mid(copied));
}

void copyIfPresent(const QJsonObject& from, QJsonObject& to, const char* key)
{
    const QJsonValue value = from.value(QLatin1String(key));
    if (!value.isUndefined() && !value.isNull())
        to.insert(QLatin1String(key), value);
}

} // namespace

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

Catalogue Catalogue::load(const QString& root)
{
    Catalogue catalogue;
    catalogue.root_ = root;
    catalogue.folder_ = KeptFolder::open(root);
    const KeptFolder& folder = *catalogue.folder_;
    const QJsonObject document = readObject(folder, QStringLiteral("catalogue.json"));
    catalogue.images_ = indexById(document.value(QStringLiteral("images")).toArray(), QStringLiteral("images"), nullptr);
    catalogue.collections_ = indexById(document.value(QStringLiteral("collections")).toArray(),
                                       QStringLiteral("collections"), &catalogue.collectionOrder_);
    catalogue.categories_ = indexById(document.value(QStringLiteral("categories")).toArray(),
                                      QStringLiteral("categories"), &catalogue.categoryOrder_);
    catalogue.sections_ = indexById(document.value(QStringLiteral("sections")).toArray(), QStringLiteral("sections"),
                                    &catalogue.sectionOrder_);

    auto checkThumbnail = [&](const QJsonObject& record, const QString& where) {
        const QJsonValue thumbnail = record.value(QStringLiteral("thumbnail"));
        if (thumbnail.isString())
            checkReferences({thumbnail.toString()}, catalogue.images_, where);
    };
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
            if (type == QLatin1String("category"))
                checkReferences({id}, catalogue.categories_, where);
            else if (type == QLatin1String("collection"))
                checkReferences({id}, catalogue.collections_, where);
            else
                throw Error(QStringLiteral("%1: unknown segment type \"%2\"").arg(where, type));
        }
    }

    // Every document must be one the client accepts, or the client would refuse a whole list.
    catalogue.setBaseUrl(QUrl(QStringLiteral("http://127.0.0.1/")));
    try {
        for (const QString& id : std::as_const(catalogue.sectionOrder_))
            Section::fromJson(*catalogue.section(id, {}), id);
        for (const QString& id : std::as_const(catalogue.categoryOrder_))
            Category::fromJson(*catalogue.category(id, {}), id);
        for (const QString& id : std::as_const(catalogue.collectionOrder_))
            Collection::fromJson(*catalogue.collection(id, {}), id);
        for (auto it = catalogue.images_.cbegin(); it != catalogue.images_.cend(); ++it)
            Image::fromJson(catalogue.imageDocument(it.key(), {}), it.key());
    } catch (const DecodingError& error) {
        throw Error(QStringLiteral("catalogue.json: ") + error.message());
    }

    // Every picture there is must be the user's own, as the files that tell what is served.
    for (auto it = catalogue.images_.cbegin(); it != catalogue.images_.cend(); ++it)
        for (const QString& kind : pictureKinds())
            catalogue.pictureFile(it.key(), kind);

    const QStringList listed = catalogue.loadAccounts(folder);
    catalogue.keepAccounts(folder, listed);
    return catalogue;
}

namespace {

// An entry of accounts.json as a message names it: its place in the list, and its name if it has one.
QString describeAccount(int index, const QJsonObject& account)
{
    const QJsonValue name = account.value(QStringLiteral("name"));
    return name.isString() && !name.toString().isEmpty()
               ? QStringLiteral("%1 (\"%2\")").arg(index + 1).arg(name.toString())
               : QString::number(index + 1);
}

QString listed(const QStringList& items)
{
    return items.size() < 2 ? items.join(QString())
                            : items.mid(0, items.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
                                  items.last();
}

} // namespace

QStringList Catalogue::loadAccounts(const KeptFolder& folder)
{
    const QString clearKey = QStringLiteral("password"), hashKey = QStringLiteral("passwordHash");
    const QString name = QStringLiteral("accounts.json");
    QByteArray text;
    QJsonObject document = readObject(folder, name, &text);
    // Anything but a list would start the service with no account, refusing every stored token.
    const QJsonValue list = document.value(QStringLiteral("accounts"));
    if (list.isUndefined())
        throw Error(QStringLiteral("accounts.json: no \"accounts\" list"));
    if (!list.isArray())
        throw Error(QStringLiteral("accounts.json: \"accounts\" is not a list"));
    QJsonArray accounts = list.toArray();
    QHash<QString, int> entryOfToken;
    QList<QString> named;
    // Entries whose clear password was converted, by place: the hash, or empty for no password.
    QList<std::pair<qsizetype, QString>> converted;
    QStringList tokens;
    for (int index = 0; index < accounts.size(); ++index) {
        if (!accounts[index].isObject())
            throw Error(QStringLiteral("accounts.json: account %1 is not an object").arg(index + 1));
        QJsonObject account = accounts[index].toObject();
        const QString where = QStringLiteral("accounts.json: account ") + describeAccount(index, account);
        for (const QString& key : {QStringLiteral("token"), QStringLiteral("name"), clearKey, hashKey})
            if (account.contains(key) && !account.value(key).isString())
                throw Error(QStringLiteral("%1: \"%2\" is %3, not text").arg(where, key, kindOf(account.value(key))));
        const QString token = account.value(QStringLiteral("token")).toString();
        if (token.isEmpty())
            throw Error(where + QStringLiteral(" has no token"));
        if (const auto first = entryOfToken.constFind(token); first != entryOfToken.cend()) {
            const QString earlier = describeAccount(*first, accounts[*first].toObject());
            throw Error(QStringLiteral("accounts.json: accounts %1 and %2 have the same token")
                            .arg(earlier, describeAccount(index, account)));
        }
        entryOfToken.insert(token, index);
        tokens.append(token);
        // Written by hand or before passwords were hashed: from now on only the hash is kept.
        if (account.contains(clearKey)) {
            const QString clear = account.take(clearKey).toString();
            const QString hashed = clear.isEmpty() ? QString() : hashPassword(clear);
            if (!hashed.isEmpty())
                account.insert(hashKey, hashed);
            accounts[index] = account;
            converted.append({index, hashed});
        }
        const QString hash = account.value(hashKey).toString();
        if (account.contains(hashKey) && !isPasswordHash(hash))
            throw Error(where + QStringLiteral(": a password hash of an unknown form"));
        likes_.insert(token, {});
        const QString name = account.value(QStringLiteral("name")).toString();
        if (!name.isEmpty()) {
            accounts_.insert(token, {name, hash});
            indexName(accountNameKeys(name), token);
            named.append(token);
        }
    }

    // Accounts stored before names compared as they do now may be one name: each is kept, and a
    // sign-in under that name takes the one whose password it gives.
    QSet<QString> told;
    for (const QString& token : std::as_const(named)) {
        if (told.contains(token))
            continue;
        QList<QString> group{token};
        for (qsizetype at = 0; at < group.size(); ++at)
            for (const QString& other : tokensNamed(accountNameKeys(accounts_.value(group[at]).name)))
                if (!group.contains(other))
                    group.append(other);
        told.unite(QSet<QString>(group.begin(), group.end()));
        if (group.size() < 2)
            continue;
        std::sort(group.begin(), group.end(),
                  [&](const QString& a, const QString& b) { return entryOfToken[a] < entryOfToken[b]; });
        QStringList described;
        for (const QString& member : std::as_const(group))
            described.append(describeAccount(entryOfToken[member], accounts[entryOfToken[member]].toObject()));
        console(QStringLiteral("accounts.json: accounts %1 are one name; each is kept, and a sign-in under it "
                               "takes the one whose password it gives")
                    .arg(listed(described)));
    }

    if (!converted.isEmpty()) {
        document.insert(QStringLiteral("accounts"), accounts);
        const QByteArray rewritten = withPasswordsHashed(text, converted);
        // Only the passwords may change: a text that reads otherwise would lose someone's data.
        if (QJsonDocument::fromJson(rewritten).object() != document)
            throw Error(QStringLiteral("accounts.json: its clear passwords cannot be replaced without changing "
                                       "anything else"));
        folder.replace(name, rewritten);
    }
    return tokens;
}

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
            if (!kept.token.isEmpty()) {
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
    QStringList unrecorded;
    for (const QString& token : listed)
        if (!recorded.contains(token))
            unrecorded.append(token);
    if (!unrecorded.isEmpty()) {
        const auto ids = store_->addListed(unrecorded);
        if (!ids)
            throw Error(QStringLiteral("cannot write %1").arg(path));
        for (qsizetype i = 0; i < unrecorded.size(); ++i)
            keptIds_.insert(unrecorded[i], ids->at(i));
    }
    // Loaded: what follows is served, and reads go on while a change waits for a lock.
    store_->serveWithoutWaiting();
}

Catalogue::Change Catalogue::notMade() const
{
    return store_->locked() ? Change::locked : Change::notKept;
}

void Catalogue::retoken(const QString& from, const QString& to, const QString& passwordHash)
{
    likes_.insert(to, likes_.take(from));
    keptIds_.insert(to, keptIds_.take(from));
    const auto account = accounts_.constFind(from);
    if (account == accounts_.cend())
        return;
    Account renamed = *account;
    renamed.passwordHash = passwordHash;
    accounts_.erase(account);
    const AccountNameKeys keys = accountNameKeys(renamed.name);
    tokensByFoldedName_.remove(keys.folded, from);
    tokensByTypedName_.remove(keys.typed, from);
    indexName(keys, to);
    accounts_.insert(to, renamed);
}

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

QSet<QString> Catalogue::tokensNamed(const AccountNameKeys& keys) const
{
    if (keys.folded.isEmpty())
        return {};
    const QList<QString> folded = tokensByFoldedName_.values(keys.folded);
    const QList<QString> typed = tokensByTypedName_.values(keys.typed);
    return QSet<QString>(folded.begin(), folded.end()).unite(QSet<QString>(typed.begin(), typed.end()));
}

QList<Catalogue::StoredPassword> Catalogue::passwordsNamed(const QString& name) const
{
    QList<StoredPassword> found;
    for (const QString& token : tokensNamed(accountNameKeys(name)))
        if (const QString& hash = accounts_.value(token).passwordHash; !hash.isEmpty())
            found.append({token, hash});
    return found;
}

std::optional<QString> Catalogue::matchingAccount(const QList<StoredPassword>& accounts, const QString& password)
{
    if (password.isEmpty())
        return std::nullopt;
    for (const StoredPassword& account : accounts)
        if (passwordMatches(account.hash, password))
            return account.token;
    return std::nullopt;
}

bool Catalogue::nameAllowed(const QString& name)
{
    return !accountNameKeys(canonicalAccountName(name)).folded.isEmpty();
}

bool Catalogue::nameTaken(const QString& name) const
{
    return !tokensNamed(accountNameKeys(canonicalAccountName(name))).isEmpty();
}

Catalogue::Change Catalogue::signUpHashed(const QString& name, const QString& passwordHash, QString& token)
{
    const QString canonical = canonicalAccountName(name);
    const AccountNameKeys keys = accountNameKeys(canonical);
    if (passwordHash.isEmpty() || keys.folded.isEmpty() || !tokensNamed(keys).isEmpty() || !acceptsSignUps())
        return Change::refused;
    const QString made = randomSecret(24);
    const auto id = store_->addMade(made, canonical, passwordHash);
    if (!id)
        return notMade();
    addAccount(made, {canonical, passwordHash}, keys, *id);
    token = made;
    return Change::done;
}

Catalogue::Change Catalogue::changePassword(QString& token, const QString& passwordHash)
{
    if (!accounts_.contains(token) || passwordHash.isEmpty())
        return Change::refused;
    const QString fresh = randomSecret(24);
    if (!store_->setPassword(keptIds_.value(token), fresh, passwordHash))
        return notMade();
    retoken(token, fresh, passwordHash);
    token = fresh;
    return Change::done;
}

QString Catalogue::accountName(const QString& token) const
{
    return accounts_.value(token).name;
}

QString randomSecret(int bytes)
{
    QByteArray secret(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(secret.begin(), secret.end());
    return QString::fromLatin1(secret.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QString> Catalogue::picturePath(const QString& imageId, const QString& kind) const
{
    if (!images_.contains(imageId) || !pictureKinds().contains(kind))
        return std::nullopt;
    const QString path = QDir(root_).filePath(QStringLiteral("pictures/%1/%2.jpg").arg(imageId, kind));
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return path;
}

KeptFolder::Descriptor Catalogue::pictureFile(const QString& imageId, const QString& kind) const
{
    const auto pictures = folder_->folder(QStringLiteral("pictures"));
    const auto image = pictures ? pictures->folder(imageId) : std::nullopt;
    return image ? image->file(kind + QStringLiteral(".jpg")) : KeptFolder::Descriptor();
}

std::optional<QByteArray> Catalogue::picture(const QString& imageId, const QString& kind) const
{
    if (!images_.contains(imageId) || !pictureKinds().contains(kind))
        return std::nullopt;
    try {
        const KeptFolder::Descriptor file = pictureFile(imageId, kind);
        QFile reader;
        if (!file || !reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
            return std::nullopt;
        return reader.readAll();
    } catch (const Error& error) {
        console(QStringLiteral("not served: ") + error.message());
        return std::nullopt;
    }
}

QJsonObject Catalogue::imageDocument(const QString& id, const QString& viewer) const
{
    const QJsonObject& record = images_[id];
    QJsonObject document{{kId, id}};
    for (const char* key : {"slug", "source", "author", "palette", "tags"})
        copyIfPresent(record, document, key);
    QJsonObject urls;
    for (const QString& kind : pictureKinds())
        if (picturePath(id, kind))
            urls.insert(kind, baseUrl_.resolved(QUrl(QStringLiteral("pictures/%1/%2.jpg").arg(id, kind))).toString());
    document.insert(QStringLiteral("urls"), urls);
    if (!viewer.isEmpty())
        document.insert(QStringLiteral("liked"), likes_[viewer].contains(id));
    return document;
}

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

QJsonArray Catalogue::categories(const QString& viewer) const
{
    QJsonArray result;
    for (const QString& id : categoryOrder_)
        result.append(segmentDocument(categories_[id], QStringLiteral("category"), viewer));
    return result;
}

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

QJsonObject Catalogue::search(const QString& query) const
{
    QJsonArray segments;
    const QString needle = query.trimmed();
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

Catalogue::Change Catalogue::editLikes(const QString& viewer, const QString& collectionId, const QStringList& insert,
                                      const QStringList& remove)
{
    // A token may end while its change waits for a lock.
    if (!collections_.contains(collectionId) || !likes_.contains(viewer))
        return Change::refused;
    const QStringList images = ids(collections_[collectionId].value(QStringLiteral("images")));
    const QSet<QString>& before = likes_[viewer];
    QSet<QString> after = before;
    for (const QString& id : insert)
        if (images.contains(id))
            after.insert(id);
    for (const QString& id : remove)
        if (images.contains(id))
            after.remove(id);
    const QSet<QString> added = after - before, dropped = before - after;
    if (added.isEmpty() && dropped.isEmpty())
        return Change::done;
    if (!store_->editLikes(keptIds_.value(viewer), QStringList(added.begin(), added.end()),
                           QStringList(dropped.begin(), dropped.end())))
        return notMade();
    likes_[viewer] = std::move(after);
    return Change::done;
}

Catalogue::Change Catalogue::likeAll(const QString& viewer, const QString& collectionId, bool liked)
{
    if (!collections_.contains(collectionId))
        return Change::refused;
    const QStringList images = ids(collections_[collectionId].value(QStringLiteral("images")));
    return liked ? editLikes(viewer, collectionId, images, {}) : editLikes(viewer, collectionId, {}, images);
}

} // namespace velora::catalogue
