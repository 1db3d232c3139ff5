/*
 * Keeps settings in memory and mirrors them to a JSON file in which every value carries its type.
 * The constructor loads the file once; after that setObject normalises a value, changes the map,
 * rewrites the whole file and then signals the key. Registered fallbacks live in a second map that
 * answers where nothing is stored and is never written out. One mutex guards both maps. A file
 * that is newer, or that can be neither read nor moved, makes the store read-only: changes then
 * stay in memory.
 */
#include "DefaultsStore.h"

#include "foundation/Console.h"
#include "foundation/Paths.h"

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <cmath>
#include <limits>

namespace velora {

namespace {

constexpr int kFormat = 1;

const QString kType = QStringLiteral("type");
const QString kValue = QStringLiteral("value");

int typeOf(const QVariant& value) { return value.metaType().id(); }

// Brings a value to one of the kept types, recursively; throws for anything else.
QVariant normalised(const QVariant& value)
{
    // Integers of every width become LongLong and Float becomes Double, so encode and typed have
    // only a few types to tell apart.
    switch (typeOf(value)) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::UChar:
    case QMetaType::Long:
        return QVariant(value.toLongLong());
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        // The largest kept integer is 9223372036854775807; an unsigned value above it has no
        // qint64 equal and is refused rather than changed.
        if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            throw DefaultsError("integer out of range for the defaults store");
        return QVariant(value.toLongLong());
    case QMetaType::Float:
    case QMetaType::Double:
        // JSON has no form for NaN or infinity, so such a number could not be read back.
        if (!std::isfinite(value.toDouble()))
            throw DefaultsError("non-finite number for the defaults store");
        return QVariant(value.toDouble());
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& element : value.toList())
            list.append(normalised(element));
        return list;
    }
    case QMetaType::QVariantMap: {
        QVariantMap map;
        const QVariantMap source = value.toMap();
        for (auto it = source.begin(); it != source.end(); ++it)
            map.insert(it.key(), normalised(it.value()));
        return map;
    }
    default:
        // The id of Date is handed out at run time and so cannot be a case label; it is compared
        // here instead.
        if (value.metaType() == QMetaType::fromType<Date>())
            return value;
        throw DefaultsError(QStringLiteral("the defaults store cannot keep a value of type %1")
                                .arg(QString::fromLatin1(value.metaType().name())));
    }
}

// Each value is written with its type, so a date stays a date and an integer an integer.
QJsonObject encode(const QVariant& value)
{
    // The integer 5 becomes {"type": "integer", "value": 5}; the elements of lists and maps are
    // wrapped the same way, each with its own tag.
    auto tagged = [](const char* type, const QJsonValue& json) {
        return QJsonObject{{kType, QLatin1String(type)}, {kValue, json}};
    };
    switch (typeOf(value)) {
    case QMetaType::Bool:
        return tagged("bool", value.toBool());
    case QMetaType::LongLong:
        return tagged("integer", value.toLongLong());
    case QMetaType::Double:
        return tagged("double", value.toDouble());
    case QMetaType::QString:
        return tagged("text", value.toString());
    case QMetaType::QByteArray:
        return tagged("data", QString::fromLatin1(value.toByteArray().toBase64()));
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant& element : value.toList())
            array.append(encode(element));
        return tagged("list", array);
    }
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), encode(it.value()));
        return tagged("map", object);
    }
    // Only a Date can arrive here: every stored value came through normalised or decode, and the
    // other types they let through have cases above.
    default:
        return tagged("date", qint64(value.value<Date>().microseconds()));
    }
}

// An entry whose tag or value does not match is dropped rather than read as something else.
std::optional<QVariant> decode(const QJsonValue& json)
{
    const QJsonObject object = json.toObject();
    const QString type = object.value(kType).toString();
    const QJsonValue value = object.value(kValue);
    if (type == QLatin1String("bool") && value.isBool())
        return QVariant(value.toBool());
    if (type == QLatin1String("integer") && value.isDouble()) {
        const double number = value.toDouble();
        // JSON has a single number type, so 2.5 under an integer tag is possible in an edited
        // file; the entry is dropped, where toInteger would quietly give 0.
        if (number != std::floor(number))
            return std::nullopt;
        return QVariant(value.toInteger());
    }
    if (type == QLatin1String("double") && value.isDouble())
        return QVariant(value.toDouble());
    if (type == QLatin1String("text") && value.isString())
        return QVariant(value.toString());
    if (type == QLatin1String("data") && value.isString()) {
        // Without the abort option stray characters would be skipped and damaged text would decode
        // to other bytes.
        auto bytes = QByteArray::fromBase64Encoding(value.toString().toLatin1(),
                                                    QByteArray::AbortOnBase64DecodingErrors);
        if (!bytes)
            return std::nullopt;
        return QVariant(*bytes);
    }
    if (type == QLatin1String("date") && value.isDouble())
        return QVariant::fromValue(Date::fromMicroseconds(value.toInteger()));
    if (type == QLatin1String("list") && value.isArray()) {
        QVariantList list;
        for (const QJsonValue& element : value.toArray()) {
            // One element that fails drops the whole list, and with it any list or map around it,
            // so a reader never gets a shortened list whose positions have shifted.
            auto decoded = decode(element);
            if (!decoded)
                return std::nullopt;
            list.append(*decoded);
        }
        return list;
    }
    if (type == QLatin1String("map") && value.isObject()) {
        QVariantMap map;
        const QJsonObject members = value.toObject();
        for (auto it = members.begin(); it != members.end(); ++it) {
            auto decoded = decode(it.value());
            if (!decoded)
                return std::nullopt;
            map.insert(it.key(), *decoded);
        }
        return map;
    }
    return std::nullopt;
}

} // namespace

std::shared_ptr<DefaultsStore> DefaultsStore::standard()
{
    // Built on the first call, which is when the file is read; later calls share the same store.
    static const auto store = std::make_shared<DefaultsStore>(paths::configDir() + QStringLiteral("/defaults.json"));
    return store;
}

DefaultsStore::DefaultsStore(QString filePath)
    : filePath_(std::move(filePath))
{
    // No lock is needed: no other thread can know the store while it is being constructed.
    load();
}

void DefaultsStore::registerDefaults(const QVariantMap& fallbacks)
{
    // Everything is normalised into a separate map first, so a value that throws leaves the
    // registered fallbacks as they were.
    QVariantMap accepted;
    for (auto it = fallbacks.begin(); it != fallbacks.end(); ++it)
        accepted.insert(it.key(), normalised(it.value()));
    std::lock_guard lock(mutex_);
    // Adds to earlier registrations; a key registered before takes the new fallback.
    registered_.insert(accepted);
}

QVariant DefaultsStore::registeredValue(const QString& key) const
{
    std::lock_guard lock(mutex_);
    return registered_.value(key);
}

QVariant DefaultsStore::object(const QString& key) const
{
    std::lock_guard lock(mutex_);
    const auto it = stored_.constFind(key);
    // A stored value wins whatever its type, unlike in typed; a key found in neither map gives an
    // invalid QVariant.
    return it != stored_.constEnd() ? *it : registered_.value(key);
}

std::optional<QVariant> DefaultsStore::typed(const QString& key, int typeId) const
{
    auto matching = [typeId](const QVariant& candidate) -> std::optional<QVariant> {
        const int type = typeOf(candidate);
        if (type == typeId)
            return candidate;
        // The one conversion made: a stored 2 read as Double gives 2.0. A Double asked for as an
        // integer does not match, since its fraction would be lost.
        if (typeId == QMetaType::Double && type == QMetaType::LongLong)
            return QVariant(candidate.toDouble());
        return std::nullopt;
    };
    std::lock_guard lock(mutex_);
    // A stored value of the wrong type counts as absent: with the text "5" stored and 3
    // registered, asking for LongLong gives 3. A missing key yields an invalid QVariant, which
    // fails to match in the same way.
    if (auto found = matching(stored_.value(key)))
        return found;
    return matching(registered_.value(key));
}

void DefaultsStore::setObject(const QString& key, const QVariant& value)
{
    // Normalised before the lock is taken: a value that cannot be kept throws here, with the map
    // and file unchanged and no signal sent. An invalid value means removal, after which the
    // registered fallback shows through again.
    const QVariant accepted = value.isValid() ? normalised(value) : QVariant();
    {
        std::lock_guard lock(mutex_);
        if (accepted.isValid())
            stored_.insert(key, accepted);
        else
            stored_.remove(key);
        // Saved under the lock so the file never goes back to an older state than memory.
        save();
    }
    // Sent after the lock is released, so slots called directly do not run with mutex_ held. It is
    // sent even if the value is the same as before or the file could not be written.
    Q_EMIT changed(key);
}

void DefaultsStore::load()
{
    QFile file(filePath_);
    // No file yet is the ordinary first start: the store begins empty, with nothing said and
    // saving allowed.
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        setAside(file.errorString());
        return;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    file.close();
    const QJsonObject root = document.object();
    const QJsonValue format = root.value(QStringLiteral("format"));
    // A format that is missing or not a whole number reads as 0, which is below kFormat, so the
    // file is set aside like a damaged one.
    const qint64 version = format.toInteger(0);
    if (error.error != QJsonParseError::NoError || !document.isObject() || version < kFormat) {
        setAside(error.error != QJsonParseError::NoError ? error.errorString() : QStringLiteral("no known format"));
        return;
    }
    if (version > kFormat) {
        // A later version wrote it: what reads is used, and nothing of it is overwritten.
        readOnly_ = true;
        console(QStringLiteral("Defaults file %1 has a newer format (%2); changes are kept for this session only")
                    .arg(filePath_)
                    .arg(version));
    }
    const QJsonObject values = root.value(QStringLiteral("values")).toObject();
    for (auto it = values.begin(); it != values.end(); ++it) {
        // An entry that does not decode is left out alone; the others still load, and its key
        // answers with the registered fallback.
        if (auto decoded = decode(it.value()))
            stored_.insert(it.key(), *decoded);
    }
}

void DefaultsStore::setAside(const QString& reason)
{
    // The time to the millisecond keeps files set aside earlier apart. QFile::rename does not
    // replace an existing file, so a clash counts as a failed move and ends in the read-only case
    // below.
    const QString aside = filePath_ + QStringLiteral(".unreadable-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    if (QFile::rename(filePath_, aside)) {
        console(QStringLiteral("Defaults file %1 is not readable (%2); moved to %3, starting empty")
                    .arg(filePath_, reason, aside));
        return;
    }
    // Never overwrite what could be neither read nor kept aside.
    readOnly_ = true;
    console(QStringLiteral("Defaults file %1 is not readable (%2) and could not be moved aside; changes are kept "
                           "for this session only")
                .arg(filePath_, reason));
}

// Reads stored_ without locking, so the caller must hold mutex_, as setObject does.
void DefaultsStore::save() const
{
    if (readOnly_)
        return;
    QJsonObject values;
    // Only stored values are written; a fallback registered differently at a later start therefore
    // takes effect for keys that were never set.
    for (auto it = stored_.begin(); it != stored_.end(); ++it)
        values.insert(it.key(), encode(it.value()));
    const QJsonObject root{{QStringLiteral("format"), kFormat}, {QStringLiteral("values"), values}};

    // QSaveFile writes a temporary file beside the target and renames it over on commit, so a
    // crash leaves either the old file or the new one, never a partial one.
    QSaveFile file(filePath_);
    // A failure is reported but not thrown: memory keeps the new value, and the next change tries
    // again with the full set.
    if (!file.open(QIODevice::WriteOnly) || file.write(QJsonDocument(root).toJson()) < 0 || !file.commit())
        console(QStringLiteral("Defaults file %1 could not be written: %2").arg(filePath_, file.errorString()));
}

} // namespace velora
