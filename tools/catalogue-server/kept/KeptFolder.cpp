/*
 * Reads, writes and removes the entries of a folder through its open descriptor, so that renaming
 * the path midway does not lead the work to another folder. Entries are opened first and judged
 * afterwards by their descriptor, so the thing checked is the thing used; the openings differ in
 * how much they check, from kind, owner and mode down to nothing. New content for an existing name
 * goes to a fresh file that is synced and then renamed into place. Paths are kept for messages and
 * for the first opening.
 */
#include "KeptFolder.h"

#include "RandomSecret.h"
#include "foundation/Error.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velora::catalogue {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

// The permission bits as `ls -l` and chmod count them, the sticky, set-user and set-group bits
// included.
QString modeOf(const struct stat& info)
{
    // Three digits is the least width, not the most: 0644 gives 644, and 01777 gives 1777.
    return QStringLiteral("%1").arg(info.st_mode & 07777, 3, 8, QLatin1Char('0'));
}

// What makes an entry opened as a folder (or as a plain file) untrustworthy; empty when nothing.
QString untrusted(const struct stat& info, bool folder)
{
    // The kind is judged before owner and mode, so the message names the plainest fault first.
    if (folder && !S_ISDIR(info.st_mode))
        return QStringLiteral("is not a folder");
    if (!folder && !S_ISREG(info.st_mode))
        return S_ISDIR(info.st_mode)    ? QStringLiteral("is a folder, not a plain file")
               : S_ISFIFO(info.st_mode) ? QStringLiteral("is a FIFO, not a plain file")
               : S_ISSOCK(info.st_mode) ? QStringLiteral("is a socket, not a plain file")
                                        : QStringLiteral("is a device, not a plain file");
    const uid_t user = ::geteuid();
    if (info.st_uid != user)
        return QStringLiteral("is owned by user %1, not by user %2 this service runs as").arg(info.st_uid).arg(user);
    // Write permission for the group or for others is a fault, read permission is not: 0664 leaves
    // 0020 and is refused, 0644 leaves 0 and passes.
    if ((info.st_mode & 0022) != 0)
        return QStringLiteral("can be written by other users (mode %1)").arg(modeOf(info));
    // Another name of the file may be anywhere on the disk, and whatever is done to the file here
    // is done to that one too.
    if (!folder && info.st_nlink != 1)
        return QStringLiteral("has %1 names (hard links), not one").arg(info.st_nlink);
    // Folders are let off the link count, since on many file systems each subfolder adds a link to
    // its parent.
    return {};
}

void writeAll(int file, const QByteArray& bytes, const QString& path)
{
    // One write may take less than it was given: if 4 of 10 bytes go out, the next round starts at
    // byte 4 with 6 left.
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(file, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        // A write of nothing ends the loop as well, which would otherwise go round without moving
        // on.
        if (written <= 0)
            throw Error(QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
        done += written;
    }
    // The bytes must be on the disk before replace() renames the file, or a crash could leave the
    // name on an incomplete file.
    if (::fsync(file) != 0)
        throw Error(QStringLiteral("cannot write %1: %2").arg(path, systemError(errno)));
}

// Calls `visit` with the name of each entry of the folder open at `folder`.
template <typename Visit>
void forEachEntry(int folder, Visit visit)
{
    // Opening the folder anew gives the listing its own read position, which a duplicated
    // descriptor would share, and a descriptor that closedir can close while the caller's stays
    // open.
    const int listed = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* entries = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!entries) {
        // fdopendir takes the descriptor over only when it succeeds; after a failure it is still
        // ours to close.
        if (listed >= 0)
            ::close(listed);
        // A folder that cannot be listed looks like an empty one to the caller.
        return;
    }
    while (const dirent* entry = ::readdir(entries))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            visit(entry->d_name);
    ::closedir(entries);
}

// Empties the folder open at `folder`, descending into no link.
void removeEntries(int folder)
{
    forEachEntry(folder, [folder](const char* name) {
        struct stat info {};
        // The entry itself is examined, so a link to a folder counts as no folder and only the
        // link is removed.
        if (::fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode)) {
            // O_NOFOLLOW holds even if the entry is swapped for a link after the look above. If
            // the opening or the emptying fails, the folder is not empty and the system refuses to
            // remove it.
            const KeptFolder::Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner)
                removeEntries(inner.get());
            ::unlinkat(folder, name, AT_REMOVEDIR);
        } else {
            ::unlinkat(folder, name, 0);
        }
    });
}

} // namespace

KeptFolder::Descriptor::~Descriptor()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

KeptFolder::Descriptor& KeptFolder::Descriptor::operator=(Descriptor&& other) noexcept
{
    // Without this test, a move onto itself would close the descriptor and keep its number.
    if (this != &other) {
        if (descriptor_ >= 0)
            ::close(descriptor_);
        // The source is left with -1, so the descriptor is closed once, by its new holder.
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

KeptFolder KeptFolder::open(const QString& path)
{
    // Checked after the opening and on the descriptor, so no other folder can take the path's
    // place between check and use.
    KeptFolder folder = openAsIs(path);
    checkFolder(folder.descriptor_, path);
    return folder;
}

KeptFolder KeptFolder::openAsIs(const QString& path)
{
    // The folder named is followed where it is a link: the user chose it so.
    Descriptor folder(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        throw Error(QStringLiteral("cannot open the folder %1: %2").arg(path, systemError(errno)));
    return KeptFolder(path, std::move(folder));
}

void KeptFolder::checkFolder(const Descriptor& folder, const QString& path)
{
    struct stat info {};
    if (::fstat(folder.get(), &info) != 0)
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
    if (const QString fault = untrusted(info, true); !fault.isEmpty())
        refuse(path, fault);
}

QString KeptFolder::pathOf(const QString& name) const
{
    // A path that ends in a slash gets no second one: for the root folder and the name a, the
    // result is /a.
    return path_.endsWith(QLatin1Char('/')) ? path_ + name : path_ + QLatin1Char('/') + name;
}

std::optional<KeptFolder> KeptFolder::folder(const QString& name) const
{
    const QString path = pathOf(name);
    Descriptor folder(::openat(descriptor(), QFile::encodeName(name).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder) {
        // Kept at once, since the calls below may overwrite errno.
        const int error = errno;
        // Only an absent entry gives nothing back; every other failure throws, so a caller cannot
        // mistake a refused folder for a missing one.
        if (error == ENOENT)
            return std::nullopt;
        // A link opened as a folder without following it fails as one that is no folder.
        struct stat info {};
        if (error == ELOOP || (error == ENOTDIR && ::fstatat(descriptor(), QFile::encodeName(name).constData(), &info,
                                                               AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode)))
            refuse(path, QStringLiteral("is a symbolic link, not a folder"));
        if (error == ENOTDIR)
            refuse(path, QStringLiteral("is not a folder"));
        throw Error(QStringLiteral("cannot open the folder %1: %2").arg(path, systemError(error)));
    }
    checkFolder(folder, path);
    return KeptFolder(path, std::move(folder));
}

KeptFolder::Descriptor KeptFolder::file(const QString& name) const
{
    const QString path = pathOf(name);
    // Not blocking: a FIFO opens at once, to be refused.
    Descriptor file(::openat(descriptor(), QFile::encodeName(name).constData(),
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file) {
        // An absent file gives an empty descriptor, which callers must test for; read() turns it
        // into an error.
        if (errno == ENOENT)
            return {};
        if (errno == ELOOP)
            refuse(path, QStringLiteral("is a symbolic link, not a plain file"));
        // Opening a socket by its name fails with ENXIO, so it never reaches the check by kind
        // below.
        if (errno == ENXIO)
            refuse(path, QStringLiteral("is a socket, not a plain file"));
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw Error(QStringLiteral("cannot read %1: %2").arg(path, systemError(errno)));
    if (const QString fault = untrusted(info, false); !fault.isEmpty())
        refuse(path, fault);
    return file;
}

// Judges a descriptor as a plain file by the same rules as file(), but hands the fault back
// instead of throwing; empty means none was found.
QString KeptFolder::faultOf(int descriptor)
{
    struct stat info {};
    if (::fstat(descriptor, &info) != 0)
        return QStringLiteral("cannot be read: %1").arg(systemError(errno));
    return untrusted(info, false);
}

QByteArray KeptFolder::read(const QString& name) const
{
    const Descriptor file = this->file(name);
    if (!file)
        throw Error(QStringLiteral("cannot read %1: %2").arg(pathOf(name), systemError(ENOENT)));
    QFile reader;
    // The descriptor stays with `file`, which closes it on return; were the reader to close it
    // too, it would be closed twice.
    if (!reader.open(file.get(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        throw Error(QStringLiteral("cannot read %1: %2").arg(pathOf(name), reader.errorString()));
    const QByteArray bytes = reader.readAll();
    // readAll returns what it had when a read failed, so the error has to be asked for separately
    // or a cut-off file would pass as whole.
    if (reader.error() != QFileDevice::NoError)
        throw Error(QStringLiteral("cannot read %1: %2").arg(pathOf(name), reader.errorString()));
    return bytes;
}

void KeptFolder::makeOwnerOnly(const Descriptor& file, const QString& name) const
{
    struct stat info {};
    // The mode is changed only where the group or others have some permission: 0644 becomes 0600,
    // while 0400 stays as it is.
    if (::fstat(file.get(), &info) == 0 && (info.st_mode & 0077) != 0 && ::fchmod(file.get(), 0600) != 0)
        throw Error(QStringLiteral("cannot make %1 owner-only: %2").arg(pathOf(name), systemError(errno)));
}

KeptFolder KeptFolder::makeFolder(const QString& name) const
{
    const QByteArray encoded = QFile::encodeName(name);
    // This fails where the name exists already, even as a link, so an existing folder is never
    // taken for the new one.
    if (::mkdirat(descriptor(), encoded.constData(), 0700) != 0)
        throw Error(QStringLiteral("cannot make %1: %2").arg(pathOf(name), systemError(errno)));
    Descriptor folder(::openat(descriptor(), encoded.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder)
        throw Error(QStringLiteral("cannot open %1: %2").arg(pathOf(name), systemError(errno)));
    return KeptFolder(pathOf(name), std::move(folder));
}

KeptFolder::Descriptor KeptFolder::createFile(const QString& name, int mode) const
{
    // O_EXCL makes an existing name an error, so nothing is overwritten. The process's umask may
    // take bits away from `mode`.
    Descriptor file(::openat(descriptor(), QFile::encodeName(name).constData(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!file)
        throw Error(QStringLiteral("cannot make %1: %2").arg(pathOf(name), systemError(errno)));
    return file;
}

void KeptFolder::create(const QString& name, const QByteArray& bytes, int mode) const
{
    // The unnamed descriptor lives until the whole statement ends, so the file stays open while it
    // is written.
    writeAll(createFile(name, mode).get(), bytes, pathOf(name));
}

void KeptFolder::replace(const QString& name, const QByteArray& bytes) const
{
    // The fresh file lies in the same folder because a rename works only within one file system;
    // the random part keeps writers from meeting on one name.
    const QString fresh = QStringLiteral(".%1.%2").arg(name, randomSecret(6));
    const QByteArray freshName = QFile::encodeName(fresh);
    try {
        writeAll(createFile(fresh, 0600).get(), bytes, pathOf(name));
        // The rename swaps the content in one step: a reader opening the name finds the old file
        // or the new one, never a part.
        if (::renameat(descriptor(), freshName.constData(), descriptor(), QFile::encodeName(name).constData()) != 0)
            throw Error(QStringLiteral("cannot write %1: %2").arg(pathOf(name), systemError(errno)));
    } catch (const Error&) {
        ::unlinkat(descriptor(), freshName.constData(), 0);
        throw;
    }
    // Syncing the file did not cover its new name, which is an entry of the folder and needs a
    // sync of its own.
    sync();
}

void KeptFolder::removeFolder(const QString& name) const
{
    const Descriptor folder(::openat(descriptor(), QFile::encodeName(name).constData(),
                                     O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // An absent name, a link or a plain file leaves nothing open, and the call quietly does
    // nothing.
    if (folder)
        removeFolder(name, folder);
}

void KeptFolder::removeFolder(const QString& name, const Descriptor& folder) const
{
    const QByteArray encoded = QFile::encodeName(name);
    struct stat opened {}, named {};
    // The name must still lead to the folder that is held, with the same device and inode; if
    // another has taken its place, neither is touched.
    if (::fstat(folder.get(), &opened) != 0 || ::fstatat(descriptor(), encoded.constData(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
        return;
    removeEntries(folder.get());
    ::unlinkat(descriptor(), encoded.constData(), AT_REMOVEDIR);
}

QStringList KeptFolder::names() const
{
    QStringList names;
    // Names come in the system's order, unsorted and with hidden ones included; the list is empty
    // where the folder cannot be read.
    forEachEntry(descriptor(), [&names](const char* name) { names.append(QFile::decodeName(name)); });
    return names;
}

KeptFolder::Descriptor KeptFolder::ownFolder(const QString& name) const
{
    Descriptor folder(::openat(descriptor(), QFile::encodeName(name).constData(),
                               O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // Ownership is all that is asked here: a folder others can write to is still returned, and any
    // failure gives an empty descriptor without a reason.
    if (!folder || ::fstat(folder.get(), &info) != 0 || info.st_uid != ::geteuid())
        return {};
    return folder;
}

std::optional<KeptFolder> KeptFolder::folderAsIs(const QString& name) const
{
    // Without O_NOFOLLOW a link is followed, and neither owner nor mode is checked; whoever uses
    // the result has to allow for that.
    Descriptor folder(::openat(descriptor(), QFile::encodeName(name).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder)
        return std::nullopt;
    return KeptFolder(pathOf(name), std::move(folder));
}

QString KeptFolder::othersCanRenameIn() const
{
    struct stat info {};
    if (::fstat(descriptor(), &info) != 0)
        return QStringLiteral("cannot be read: %1").arg(systemError(errno));
    // The owner of a folder may rename anything in it, sticky bit or none; root may anyway.
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
        return QStringLiteral("is owned by user %1, who can rename and replace what is in it").arg(info.st_uid);
    // In a folder with the sticky bit, users cannot rename entries of others: mode 1777 passes
    // here, while 0777 is a fault.
    if ((info.st_mode & 0022) != 0 && (info.st_mode & S_ISVTX) == 0)
        return QStringLiteral("can be written by other users and has no sticky bit (mode %1), so they can rename and "
                              "replace what is in it")
            .arg(modeOf(info));
    return {};
}

void KeptFolder::sync() const
{
    ::fsync(descriptor());
}

void KeptFolder::refuse(const QString& path, const QString& fault)
{
    // The fault is worded as the rest of a sentence that starts with the path, as in "... is not a
    // folder". Callers rely on this throwing: they go on as if the fault were ruled out.
    throw Error(QStringLiteral("%1 %2; it is left as it is").arg(path, fault));
}

} // namespace velora::catalogue
