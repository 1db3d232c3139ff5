#pragma once

#include "CachoryProtocol.h"
#include "foundation/ConsoleLatch.h"
#include "rx/Scheduler.h"

#include <atomic>
#include <memory>
#include <string>

namespace velora {

// The picture cache on disk: <caches folder>/pictures/<image id>/<size class> (an id that is not
// a plain visible name, or too long for one, is encoded, see folderName), one file of downloaded
// bytes per size class and nothing else. Existence checks run on the read queue; writes and
// sweeps on the write queue, one at a time in call order. A file appears whole or not at all,
// so a reader never sees a partly written picture.
class Cachory final : public CachoryProtocol, public std::enable_shared_from_this<Cachory> {
    struct Passkey {
        explicit Passkey() = default;
    };

public:
    static const std::string readQueueLabel;
    static const std::string writeQueueLabel;

    // Under the user's XDG cache folder; throws CachoryError (invalidCachesFolder) when the user
    // has none that can be used.
    static std::shared_ptr<Cachory> create();
    // Under `cachesFolder`. Nothing is created on disk before the first add.
    static std::shared_ptr<Cachory> create(const QString& cachesFolder);

    Cachory(Passkey, const QString& cachesFolder);

    // Whether the file at `path` is there and, for the formats that mark their end (JPEG, PNG,
    // GIF, WebP), holds that end: a picture cut short is to be fetched again, not shown.
    static bool isCompletePicture(const QString& path);

    rx::Observable<std::optional<QUrl>> url(const QString& id, PictureType of) const override;
    rx::Observable<QUrl> add(const QByteArray& data, const QString& forId, PictureType of) const override;
    bool lacksRoom() const override;
    void clear(const QSet<QString>& exceptIds) const override;

private:
    // The folder of an image id inside the root; none for the empty id.
    static std::optional<QString> folderName(const QString& id);
    // Whether an entry of the root is the folder of some id.
    static bool isFolderName(const QString& name);
    std::optional<QString> folderPath(const QString& id) const;
    std::optional<QUrl> existingPicture(const QString& id, PictureType of) const;
    QUrl write(const QByteArray& data, const QString& id, PictureType of) const;
    void sweep(const QSet<QString>& exceptIds) const;

    QString root_;
    // A lack of room is said once until a picture is stored again.
    mutable ConsoleLatch noRoomSaid_;
    // The size of the last picture refused for lack of room, until one as large fits again;
    // 0 when none is. Any thread asks it.
    mutable std::atomic<qint64> refusedSize_ = 0;
    rx::SchedulerPtr readScheduler_;
    rx::SchedulerPtr writeScheduler_;
};

} // namespace velora
