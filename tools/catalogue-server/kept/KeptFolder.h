#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

namespace velora::catalogue {

// A folder the service keeps or reads its files in, held by the descriptor its check was made
// on: every file and folder in it is opened relative to that descriptor and judged by what was
// opened (fstat), and changed through it (fchmod), so a name swapped after a check is never used.
// A folder is trusted only when this user owns it and no one else can write it; a file only when
// it is also a plain file with one link. Whatever is refused is left as it is.
class KeptFolder {
public:
    // A descriptor, closed when it goes.
    class Descriptor {
    public:
        Descriptor() = default;
        explicit Descriptor(int descriptor) : descriptor_(descriptor) {}
        ~Descriptor();
        Descriptor(Descriptor&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
        Descriptor& operator=(Descriptor&& other) noexcept;
        int get() const { return descriptor_; }
        explicit operator bool() const { return descriptor_ >= 0; }

    private:
        int descriptor_ = -1;
    };

    // The folder at `path`, checked; throws velora::Error naming it and what is wrong.
    static KeptFolder open(const QString& path);
    // The folder at `path` as it is, unchecked: one the user chose to hold a kept folder.
    static KeptFolder openAsIs(const QString& path);

    const QString& path() const { return path_; }
    QString pathOf(const QString& name) const;
    int descriptor() const { return descriptor_.get(); }

    // The folder `name` here, checked as this one was; none where nothing has that name.
    std::optional<KeptFolder> folder(const QString& name) const;
    // The file `name` here, opened read-only and checked; empty where nothing has that name.
    Descriptor file(const QString& name) const;
    // What makes the file open at `descriptor` untrustworthy, as file() judges it; empty when nothing.
    static QString faultOf(int descriptor);
    // The whole of the file `name`, checked; throws where there is none.
    QByteArray read(const QString& name) const;
    // The folder `name` here as it is, a link followed; none where it cannot be opened as one.
    std::optional<KeptFolder> folderAsIs(const QString& name) const;
    // The folder `name` here, reached by no link and this user's, opened unchecked otherwise;
    // empty where it is not.
    Descriptor ownFolder(const QString& name) const;
    // The names this folder holds.
    QStringList names() const;
    // What lets another user rename or replace what is made here: another owner than this user
    // or root, or group or others writing without the sticky bit; empty where nothing does.
    QString othersCanRenameIn() const;
    // Takes the file away from group and others, through the descriptor it was checked on.
    void makeOwnerOnly(const Descriptor& file, const QString& name) const;

    // A new folder here, owner-only.
    KeptFolder makeFolder(const QString& name) const;
    // A new file here with these bytes, made with `mode` from its first byte and synced.
    void create(const QString& name, const QByteArray& bytes, int mode) const;
    // Replaces the file `name` whole with these bytes, owner-only, through a new file renamed
    // over it.
    void replace(const QString& name, const QByteArray& bytes) const;
    // Removes the folder `name` here and all it holds, following no link.
    void removeFolder(const QString& name) const;
    // The same of the folder `name` opened as `folder`, while that name is still that folder.
    void removeFolder(const QString& name, const Descriptor& folder) const;
    // Syncs the folder's names to the disk.
    void sync() const;

    // Throws velora::Error naming the file or folder at `path` and `fault`: it is not used.
    [[noreturn]] static void refuse(const QString& path, const QString& fault);

private:
    KeptFolder(QString path, Descriptor descriptor) : path_(std::move(path)), descriptor_(std::move(descriptor)) {}
    // Refuses a folder opened as `name` that is not this user's alone.
    static void checkFolder(const Descriptor& folder, const QString& path);
    Descriptor createFile(const QString& name, int mode) const;

    QString path_;
    Descriptor descriptor_;
};

} // namespace velora::catalogue
