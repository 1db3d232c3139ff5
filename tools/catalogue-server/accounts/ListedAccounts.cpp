#include "ListedAccounts.h"

#include "JsonFile.h"
#include "PasswordHash.h"

#include "foundation/Error.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace velora::catalogue {

namespace {

const QString kFileName = QStringLiteral("accounts.json");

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

// An entry as a message names it: its place in the list, and its name if it has one.
QString describeAccount(qsizetype index, const QJsonValue& name)
{
    return name.isString() && !name.toString().isEmpty()
               ? QStringLiteral("%1 (\"%2\")").arg(index + 1).arg(name.toString())
               : QString::number(index + 1);
}

} // namespace

ListedAccounts ListedAccounts::read(const KeptFolder& folder)
{
    const QString clearKey = QStringLiteral("password"), hashKey = QStringLiteral("passwordHash");
    QByteArray text;
    QJsonObject document = readJsonObject(folder, kFileName, &text);
    // Anything but a list would start the service with no account, refusing every stored token.
    const QJsonValue list = document.value(QStringLiteral("accounts"));
    if (list.isUndefined())
        throw Error(QStringLiteral("accounts.json: no \"accounts\" list"));
    if (!list.isArray())
        throw Error(QStringLiteral("accounts.json: \"accounts\" is not a list"));
    QJsonArray accounts = list.toArray();
    QHash<QString, int> entryOfToken;
    // Entries whose clear password was converted, by place: the hash, or empty for no password.
    QList<std::pair<qsizetype, QString>> converted;
    ListedAccounts listed;
    for (int index = 0; index < accounts.size(); ++index) {
        if (!accounts[index].isObject())
            throw Error(QStringLiteral("accounts.json: account %1 is not an object").arg(index + 1));
        QJsonObject account = accounts[index].toObject();
        const QString where = QStringLiteral("accounts.json: account ") +
                              describeAccount(index, account.value(QStringLiteral("name")));
        for (const QString& key : {QStringLiteral("token"), QStringLiteral("name"), clearKey, hashKey})
            if (account.contains(key) && !account.value(key).isString())
                throw Error(
                    QStringLiteral("%1: \"%2\" is %3, not text").arg(where, key, jsonKindOf(account.value(key))));
        const QString token = account.value(QStringLiteral("token")).toString();
        if (token.isEmpty())
            throw Error(where + QStringLiteral(" has no token"));
        if (const auto first = entryOfToken.constFind(token); first != entryOfToken.cend()) {
            const QString earlier = listed.describe(*first);
            throw Error(QStringLiteral("accounts.json: accounts %1 and %2 have the same token")
                            .arg(earlier, describeAccount(index, account.value(QStringLiteral("name")))));
        }
        entryOfToken.insert(token, index);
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
        listed.entries_.append({token, account.value(QStringLiteral("name")).toString(), hash});
    }

    if (!converted.isEmpty()) {
        document.insert(QStringLiteral("accounts"), accounts);
        const QByteArray rewritten = withPasswordsHashed(text, converted);
        // Only the passwords may change: a text that reads otherwise would lose someone's data.
        if (QJsonDocument::fromJson(rewritten).object() != document)
            throw Error(QStringLiteral("accounts.json: its clear passwords cannot be replaced without changing "
                                       "anything else"));
        folder.replace(kFileName, rewritten);
    }
    return listed;
}

QString ListedAccounts::describe(qsizetype index) const
{
    return describeAccount(index, entries_.at(index).name);
}

} // namespace velora::catalogue
