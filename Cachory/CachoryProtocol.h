#pragma once

#include "PictureType.h"
#include "rx/Observable.h"

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QUrl>
#include <optional>

namespace velora {

// Picture files by catalogue image id and size class, shared by everything that shows or
// downloads pictures. The streams are cold and hold the cache weakly.
class CachoryProtocol {
public:
    virtual ~CachoryProtocol() = default;

    // The picture's file when it is cached, else nothing; never fails.
    virtual rx::Observable<std::optional<QUrl>> url(const QString& id, PictureType of) const = 0;
    // Stores `data` as given, replacing what was there; yields the file written.
    virtual rx::Observable<QUrl> add(const QByteArray& data, const QString& forId, PictureType of) const = 0;
    // Whether the disk is known to lack room for another picture, so that one downloaded only
    // to be stored would be thrown away. Asked before such a download, on any thread; cheap
    // while there is room.
    virtual bool lacksRoom() const = 0;
    // Removes, later and on the write queue, the folder of every id not in `exceptIds`.
    virtual void clear(const QSet<QString>& exceptIds) const = 0;
};

} // namespace velora
