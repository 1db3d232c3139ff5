/*
 * Derives a machine identifier, a hardware address and a campaign identifier from system files and
 * the URL of the program's download. The first two are read on first request and kept in the
 * object, failures included. The campaign identifier lives in the defaults store instead, and the
 * download record is consulted only while nothing is stored there.
 */
#include "UserIdentificator.h"

#include "QBDownloadSourceTracker.h"
#include "foundation/DefaultsStore.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QUrl>
#include <QUuid>

namespace velora {

namespace {

const QString kCampaignKey = QStringLiteral("cid");

// Public, fixed for the program: machine-id(5) asks that ids be derived per application.
constexpr char kApplicationId[] = "4f6c6a8e21d94b0b9a3e5c7d1f2b8a60";

// A file that cannot be opened looks like an empty one; both callers refuse empty text.
QByteArray readSmallFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096);
}

// Empty text passes, so callers check the length first. The cast matters because isxdigit is
// undefined for negative char values.
bool isHex(const QByteArray& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

std::optional<QByteArray> machineId(const QString& path)
{
    const QByteArray text = readSmallFile(path).trimmed();
    // fromHex skips invalid characters silently, so the text is checked first: exactly 32 digits,
    // giving 16 bytes.
    if (text.size() != 32 || !isHex(text))
        return std::nullopt;
    return QByteArray::fromHex(text);
}

std::optional<QByteArray> hardwareAddress(const QString& path)
{
    const QByteArray text = readSmallFile(path).trimmed();
    if (text.isEmpty())
        return std::nullopt;
    QByteArray bytes;
    for (const QByteArray& part : text.split(':')) {
        // One or two digits fit a byte, so "a" and "0a" both give 10, while "0a::1b" is refused
        // for its empty part.
        if (part.isEmpty() || part.size() > 2 || !isHex(part))
            return std::nullopt;
        bytes.append(char(part.toUInt(nullptr, 16)));
    }
    return bytes;
}

// The name becomes a path component, so a slash or ".." would lead out of the interface directory.
bool isInterfaceName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/'));
}

std::optional<QBQuarantineEntry> systemInstallSource()
{
    return QBDownloadSourceTracker(QBQuarantine::systemQuarantine()).installSourceEntry();
}

} // namespace

UserIdentificator::UserIdentificator(std::shared_ptr<DefaultsStore> defaults, QString root, InstallSource installSource)
    : defaults_(std::move(defaults)),
      root_(std::move(root)),
      installSource_(installSource ? std::move(installSource) : InstallSource(systemInstallSource))
{
}

const std::optional<QString>& UserIdentificator::uid()
{
    // The outer optional says whether a read was tried, the inner one what it found, so a failure
    // is not retried.
    if (!uid_)
        uid_ = readUid();
    return *uid_;
}

const std::optional<QString>& UserIdentificator::mac()
{
    if (!mac_)
        mac_ = readMac();
    return *mac_;
}

std::optional<QString> UserIdentificator::readUid() const
{
    auto id = machineId(root_ + QStringLiteral("/etc/machine-id"));
    // The second file is tried when the first is malformed as well as when it is missing.
    if (!id)
        id = machineId(root_ + QStringLiteral("/var/lib/dbus/machine-id"));
    if (!id)
        return std::nullopt;
    // As systemd derives application-specific ids: HMAC-SHA256 keyed by the machine id over
    // the application id, cut to 128 bits and marked as a random (version 4) UUID.
    QByteArray digest = QMessageAuthenticationCode::hash(QByteArray::fromHex(kApplicationId), *id,
                                                         QCryptographicHash::Sha256)
                            .left(16);
    // The version goes into the high four bits: 0xAB becomes 0x4B.
    digest[6] = char((digest[6] & 0x0F) | 0x40);
    // The variant takes the top two bits: 0xFF becomes 0xBF. The other 122 bits stay as hashed.
    digest[8] = char((digest[8] & 0x3F) | 0x80);
    return QUuid::fromRfc4122(digest).toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QString> UserIdentificator::readMac() const
{
    QFile routes(root_ + QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    std::optional<QByteArray> address;
    routes.readLine(); // the column names
    while (!routes.atEnd()) {
        // simplified() turns runs of padding into single spaces, so the split gives whole columns.
        // A default route needs a zero mask too; a zero destination alone may cover only part of
        // the address space.
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // Iface Destination Gateway Flags RefCnt Use Metric Mask ...
        if (fields.size() < 8 || fields[1] != "00000000" || fields[7] != "00000000")
            continue;
        const QString name = QString::fromUtf8(fields[0]);
        if (!isInterfaceName(name))
            continue;
        // The loop goes on after a match, so the last default route with a readable address wins;
        // the metric is not compared.
        if (auto found = hardwareAddress(root_ + QStringLiteral("/sys/class/net/") + name + QStringLiteral("/address")))
            address = std::move(found);
    }
    if (!address)
        return std::nullopt;
    // Longer addresses are cut to six bytes and shorter ones padded: "0a:1b" becomes
    // "0a:1b:00:00:00:00".
    QByteArray bytes = address->left(6);
    bytes.append(6 - bytes.size(), '\0');
    return QString::fromLatin1(bytes.toHex(':'));
}

std::optional<QString> UserIdentificator::cid()
{
    if (const auto stored = defaults_->value<QString>(kCampaignKey))
        return stored;
    const auto entry = installSource_();
    if (!entry || !entry->dataURLString())
        return std::nullopt;
    auto id = campaignId(*entry->dataURLString());
    // An empty id is stored too and ends later searches; none is not, so the next call asks again.
    if (id)
        defaults_->setObject(kCampaignKey, *id);
    return id;
}

std::optional<QString> UserIdentificator::campaignId(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    // By hand: QUrlQuery reads "cid" and "cid=" alike, and only the first "cid" counts.
    for (const QString& item : url.query(QUrl::FullyEncoded).split(QLatin1Char('&'))) {
        // Items are split while still encoded, so "cid=x%26y" stays whole and gives "x&y".
        const qsizetype equals = item.indexOf(QLatin1Char('='));
        const QString name = QUrl::fromPercentEncoding(item.left(equals < 0 ? item.size() : equals).toUtf8());
        if (name != kCampaignKey)
            continue;
        // A bare "cid" ends the search, even if "cid=5" follows.
        if (equals < 0)
            return std::nullopt;
        // Only the first "=" separates: "cid=a=b" gives "a=b", and "cid=" gives an empty string
        // rather than none.
        return QUrl::fromPercentEncoding(item.mid(equals + 1).toUtf8());
    }
    return std::nullopt;
}

} // namespace velora
