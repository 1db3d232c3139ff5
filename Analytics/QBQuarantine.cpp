/*
 * Turns either an SQLite table of download events or one extended attribute of a file into a list
 * of QBQuarantineEntry values. The constructor used fixes the source, and entries() branches on
 * it. Text from both sources goes through one strict UTF-8 decoder, so undecodable bytes never
 * reach an entry. Nothing is cached: a later call reads the file again.
 */
#include "QBQuarantine.h"

#include "SystemLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <sqlite3.h>
#include <sys/xattr.h>

namespace velora {

namespace {

// The quarantine attribute in the user namespace, as Linux file systems carry it.
constexpr const char* kQuarantineAttribute = "user.com.apple.quarantine";
constexpr const char* kOriginAttribute = "user.xdg.origin.url";
// Larger attributes are not records of a download.
constexpr qsizetype kMaxAttributeSize = 64 * 1024;

std::optional<QString> decodeUtf8(const char* data, qsizetype size)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() must come after it. Being
    // stateless, the decoder also reports a sequence cut off at the end.
    QString text = decoder.decode(QByteArrayView(data, size));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

std::optional<QString> readAttribute(const QString& path, const char* name)
{
    if (path.isEmpty())
        return std::nullopt;
    const QByteArray file = QFile::encodeName(path);
    // The spare byte lets a value one byte over the limit arrive and be refused by the size test;
    // for anything longer getxattr itself fails.
    QByteArray buffer(kMaxAttributeSize + 1, Qt::Uninitialized);
    const ssize_t size = getxattr(file.constData(), name, buffer.data(), size_t(buffer.size()));
    if (size < 0 || size > kMaxAttributeSize)
        return std::nullopt;
    return decodeUtf8(buffer.constData(), size);
}

// A text column: none for NULL, a value of another type, or bytes that are not UTF-8.
std::optional<QString> textColumn(sqlite3_stmt* statement, int column)
{
    // The type must be read first, since sqlite3_column_text may convert the value and leave its
    // type undefined.
    if (sqlite3_column_type(statement, column) != SQLITE_TEXT)
        return std::nullopt;
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    // The byte count is asked for after the text, so it measures the UTF-8 form. Decoding copies
    // the bytes before the next step invalidates them.
    return decodeUtf8(data, sqlite3_column_bytes(statement, column));
}

// SQLite would convert the text "12" to 12; here text, blobs and NULL give 0, the oldest possible
// reading beside positive time stamps.
double numberColumn(sqlite3_stmt* statement, int column)
{
    const int type = sqlite3_column_type(statement, column);
    return type == SQLITE_INTEGER || type == SQLITE_FLOAT ? sqlite3_column_double(statement, column) : 0;
}

} // namespace

QBQuarantine::QBQuarantine(QString path) : path_(std::move(path)) {}

std::shared_ptr<QBQuarantine> QBQuarantine::originOfFile(QString path)
{
    // make_shared cannot reach the private constructor, hence the plain new.
    return std::shared_ptr<QBQuarantine>(new QBQuarantine(std::move(path), Kind::originAttribute));
}

std::shared_ptr<QBQuarantine> QBQuarantine::systemQuarantine()
{
    return originOfFile(applicationPath());
}

QString QBQuarantine::applicationPath()
{
    const QString executable = QCoreApplication::instance() ? QCoreApplication::applicationFilePath()
                                                            : QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    // An AppImage runs from a mount of itself; the downloaded file is the image.
    const QString image = qEnvironmentVariable("APPIMAGE");
    const QString mount = qEnvironmentVariable("APPDIR");
    // Both variables can be inherited from another AppImage that started this program, so the
    // executable must lie under the mount. The added slash keeps "/tmp/ab/app" from matching the
    // mount "/tmp/a".
    if (!image.isEmpty() && !mount.isEmpty() && executable.startsWith(QDir::cleanPath(mount) + QLatin1Char('/')))
        return image;
    return executable;
}

QList<QBQuarantineEntry> QBQuarantine::entries() const
{
    return kind_ == Kind::store ? storeEntries() : originEntries();
}

QList<QBQuarantineEntry> QBQuarantine::originEntries() const
{
    const auto url = readAttribute(path_, kOriginAttribute);
    if (!url)
        return {};
    // Only the URL is known here, so the entry has no event identifier and a time stamp of 0.
    return {QBQuarantineEntry::entryWithDictionary({{QBQuarantineEntry::dataURLStringKey, *url}})};
}

QList<QBQuarantineEntry> QBQuarantine::storeEntries() const
{
    // The store belongs to the system: read it, never create or change it.
    if (!QFileInfo::exists(path_))
        return {};
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path_).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        systemLog(QStringLiteral("Failed to open database!"));
        // SQLite usually hands out a handle even when opening fails, and it must still be closed;
        // closing null does nothing.
        sqlite3_close(db);
        return {};
    }
    QList<QBQuarantineEntry> result;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT LSQuarantineEventIdentifier, LSQuarantineTimeStamp, LSQuarantineDataURLString "
                           "FROM LSQuarantineEvent",
                           -1, &statement, nullptr) == SQLITE_OK) {
        // Any result other than a row ends the loop, so an error midway keeps the rows already
        // read.
        while (sqlite3_step(statement) == SQLITE_ROW) {
            const auto url = textColumn(statement, 2);
            if (!url)
                continue;
            result.append(QBQuarantineEntry::entryWithDictionary({
                {QBQuarantineEntry::eventIdentifierKey, textColumn(statement, 0).value_or(QString())},
                {QBQuarantineEntry::timestampKey, numberColumn(statement, 1)},
                {QBQuarantineEntry::dataURLStringKey, *url},
            }));
        }
    }
    // The statement goes first, because sqlite3_close refuses while one is open. After a failed
    // prepare it is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return result;
}

std::optional<QStringList> QBQuarantine::quarantineXATTRsForPath(const QString& path)
{
    const auto attribute = readAttribute(path, kQuarantineAttribute);
    if (!attribute)
        return std::nullopt;
    // Empty fields are kept so positions hold: "a;;b" gives three fields, the middle one empty.
    return attribute->split(QLatin1Char(';'));
}

} // namespace velora
