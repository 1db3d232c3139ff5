#include "Cachory.h"

#include "CachoryError.h"
#include "foundation/Console.h"
#include "foundation/Paths.h"
#include "rx/Schedulers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cerrno>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <fcntl.h>
#include <unistd.h>

namespace velora {

const std::string Cachory::readQueueLabel = "com.oxlune.velora.cache.read";
const std::string Cachory::writeQueueLabel = "com.oxlune.velora.cache.write";

namespace {

const QString kUsedAfterDeinit = QStringLiteral("Warning: Cachory used after deinit");

// How far from the end a format's end mark is looked for: some writers pad after it.
constexpr qint64 kTailSize = 1024;

// The longest file name, in bytes, that Linux file systems take.
constexpr qsizetype kLongestName = 255;

const QString kDigestPrefix = QStringLiteral(".sha256-");

bool isDigestName(const QString& name)
{
    constexpr qsizetype hexDigits = 64;
    if (name.size() != kDigestPrefix.size() + hexDigits || !name.startsWith(kDigestPrefix))
        return false;
    return std::all_of(name.begin() + kDigestPrefix.size(), name.end(),
                       [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

// The causes by which a disk says it has no room for a file: full, over quota, or past the
// largest file it takes.
bool isLackOfRoom(int cause)
{
    return cause == ENOSPC || cause == EDQUOT || cause == EFBIG;
}

// Whether a file of `bytes` can be made in `folder` now, or else the lack of room that stops
// it. The file has no name and vanishes when closed. A folder that does not take such files,
// or any other failure, tells nothing about room: the next write will say what it is.
int roomFor(const QString& folder, qint64 bytes)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0)
        return isLackOfRoom(errno) ? errno : 0;
    const int cause = ::posix_fallocate(fd, 0, off_t(bytes));
    ::close(fd);
    return isLackOfRoom(cause) ? cause : 0;
}

// Writes the whole of `data` to `fd` and syncs it: 0, or the error that stopped it. A write
// cut short is followed by another, which names the cause (the disk full, the file-size
// limit); one that takes nothing without an error means no room.
int writeAll(int fd, const QByteArray& data)
{
    const char* next = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, next, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno;
        if (written == 0)
            return ENOSPC;
        next += written;
        left -= written;
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

bool Cachory::isCompletePicture(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    const qint64 size = file.size();
    const QByteArray head = file.read(12);
    if (!file.seek(std::max<qint64>(0, size - kTailSize)))
        return false;
    const QByteArray tail = file.readAll();
    if (head.startsWith("\xFF\xD8\xFF"))
        return tail.contains("\xFF\xD9");
    if (head.startsWith("\x89PNG\r\n\x1A\n"))
        return tail.contains("IEND");
    if (head.startsWith("GIF8"))
        return tail.endsWith('\x3B');
    if (head.startsWith("RIFF") && head.mid(8, 4) == "WEBP") {
        const auto* bytes = reinterpret_cast<const uchar*>(head.constData());
        const qint64 declared = qint64(bytes[4]) | qint64(bytes[5]) << 8 | qint64(bytes[6]) << 16 | qint64(bytes[7]) << 24;
        return declared + 8 <= size;
    }
    return true;
}

std::shared_ptr<Cachory> Cachory::create()
{
    const QString caches = paths::cacheDir();
    if (caches.isEmpty() || !QFileInfo(caches).isDir())
        throw CachoryError(CachoryError::Code::invalidCachesFolder);
    return create(caches);
}

std::shared_ptr<Cachory> Cachory::create(const QString& cachesFolder)
{
    return std::make_shared<Cachory>(Passkey(), cachesFolder);
}

Cachory::Cachory(Passkey, const QString& cachesFolder)
    : root_(QDir::cleanPath(QDir(cachesFolder).absoluteFilePath(QStringLiteral("pictures")))),
      readScheduler_(rx::Schedulers::serial(readQueueLabel)), writeScheduler_(rx::Schedulers::serial(writeQueueLabel))
{
}

rx::Observable<std::optional<QUrl>> Cachory::url(const QString& id, PictureType of) const
{
    using Stream = rx::Observable<std::optional<QUrl>>;
    return Stream::deferred([weak = weak_from_this(), id, of] {
               const auto self = weak.lock();
               if (!self) {
                   console(kUsedAfterDeinit);
                   return Stream::empty();
               }
               return Stream::just(self->existingPicture(id, of));
           })
        .subscribeOn(readScheduler_);
}

rx::Observable<QUrl> Cachory::add(const QByteArray& data, const QString& forId, PictureType of) const
{
    using Stream = rx::Observable<QUrl>;
    return Stream::deferred([weak = weak_from_this(), data, forId, of] {
               const auto self = weak.lock();
               if (!self) {
                   console(QStringLiteral("[Cachory] used after deinit"));
                   return Stream::empty();
               }
               return Stream::just(self->write(data, forId, of));
           })
        .subscribeOn(writeScheduler_);
}

bool Cachory::lacksRoom() const
{
    qint64 refused = refusedSize_.load();
    if (refused == 0)
        return false;
    // Nothing stored yet may have left the root itself unmade: its parent is on the same disk.
    const int cause = roomFor(QFileInfo(root_).isDir() ? root_ : QFileInfo(root_).path(), refused);
    if (cause != 0)
        return true;
    refusedSize_.compare_exchange_strong(refused, 0);
    return false;
}

void Cachory::clear(const QSet<QString>& exceptIds) const
{
    writeScheduler_->schedule([weak = weak_from_this(), exceptIds] {
        if (const auto self = weak.lock())
            self->sweep(exceptIds);
        else
            console(kUsedAfterDeinit);
    });
}

// A plain visible name is the id itself, as the folders already on disk are named. Any other
// id ("a/b", ".hidden", "..") is percent-encoded, dots included, behind a leading dot: the name
// stays one component inside the root and never equals a plain id's. A name longer than a file
// system takes is the id's digest instead, also behind a dot and, unlike every encoded name,
// without a '%'. Only the empty id names no folder.
std::optional<QString> Cachory::folderName(const QString& id)
{
    if (id.isEmpty())
        return std::nullopt;
    const bool plainName = !id.startsWith(QLatin1Char('.')) && !id.contains(QLatin1Char('/')) && !id.contains(QChar(u'\0'));
    const QString name = plainName ? id : QLatin1Char('.') + QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArray(), "."));
    if (QFile::encodeName(name).size() <= kLongestName)
        return name;
    return kDigestPrefix + QString::fromLatin1(QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool Cachory::isFolderName(const QString& name)
{
    if (!name.startsWith(QLatin1Char('.')))
        return true;
    if (isDigestName(name))
        return true;
    return folderName(QUrl::fromPercentEncoding(name.mid(1).toLatin1())) == name;
}

std::optional<QString> Cachory::folderPath(const QString& id) const
{
    const auto name = folderName(id);
    if (!name) {
        console(QStringLiteral("Warning: Cachory rejected image id \"\""));
        return std::nullopt;
    }
    return root_ + QLatin1Char('/') + *name;
}

std::optional<QUrl> Cachory::existingPicture(const QString& id, PictureType of) const
{
    const auto folder = folderPath(id);
    if (!folder)
        return std::nullopt;
    const QString path = *folder + QLatin1Char('/') + toString(of);
    if (!QFileInfo(path).isFile() || !isCompletePicture(path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

QUrl Cachory::write(const QByteArray& data, const QString& id, PictureType of) const
{
    const auto folder = folderPath(id);
    if (!folder)
        throw CachoryError(CachoryError::Code::invalidImageId);
    // A disk without room refuses every picture alike: told once, until a picture is stored again.
    const auto fail = [this, size = data.size()](const QString& message, int cause = 0) {
        const bool noRoom = isLackOfRoom(cause);
        if (noRoom)
            refusedSize_.store(std::max<qint64>(size, 1));
        const QString line = QStringLiteral("[Cachory] catch error ") + message;
        if (noRoom)
            noRoomSaid_.fail(line);
        else
            console(line);
        throw Error(message);
    };
    const auto reason = [](int cause) { return QString::fromLocal8Bit(std::strerror(cause)); };
    std::error_code created;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(*folder).toStdString()), created);
    if (created)
        fail(QStringLiteral("could not create the folder %1: %2").arg(*folder, reason(created.value())), created.value());
    // A folder planted as a link elsewhere must not take the write with it.
    if (!QFileInfo(*folder).canonicalFilePath().startsWith(QFileInfo(root_).canonicalFilePath() + QLatin1Char('/')))
        fail(QStringLiteral("the folder %1 leads outside the cache").arg(*folder));

    // Written beside the picture and renamed over its exact path: a failed or interrupted write
    // leaves the previous file, or none, and never a partial one; a link planted at the path is
    // replaced, never written through.
    const QString path = *folder + QLatin1Char('/') + toString(of);
    QTemporaryFile file(*folder + QStringLiteral("/.") + toString(of) + QStringLiteral(".XXXXXX"));
    if (!file.open())
        fail(QStringLiteral("could not write %1: %2").arg(path, file.errorString()));
    if (const int cause = writeAll(file.handle(), data))
        fail(QStringLiteral("could not write %1: %2").arg(path, reason(cause)), cause);
    // Temporary files are created private; a stored picture keeps the usual mode of a new file.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    if (::rename(QFile::encodeName(file.fileName()).constData(), QFile::encodeName(path).constData()) != 0) {
        const int cause = errno;
        fail(QStringLiteral("could not write %1: %2").arg(path, reason(cause)), cause);
    }
    file.setAutoRemove(false);
    noRoomSaid_.recover();
    qint64 refused = refusedSize_.load();
    if (data.size() >= refused)
        refusedSize_.compare_exchange_strong(refused, 0);
    return QUrl::fromLocalFile(path);
}

void Cachory::sweep(const QSet<QString>& exceptIds) const
{
    const QDir root(root_);
    if (!root.exists()) {
        console(QStringLiteral("Warning: Cachory creating FileEnumerator failied"));
        return;
    }
    QSet<QString> kept;
    for (const QString& id : exceptIds)
        if (const auto name = folderName(id))
            kept.insert(*name);
    // Hidden entries are left unless they are the folders of encoded ids. A link is removed as a
    // link, never followed, so nothing outside the root goes with it.
    const auto entries = root.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (kept.contains(entry.fileName()) || !entry.isDir() || !isFolderName(entry.fileName()))
            continue;
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(QFile::encodeName(entry.filePath()).toStdString()), error);
        if (error)
            console(QStringLiteral("Warning: Cachory removing '%1' failed with error %2")
                        .arg(QUrl::fromLocalFile(entry.filePath()).toString(), QString::fromStdString(error.message())));
    }
}

} // namespace velora
