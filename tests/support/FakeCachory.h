#pragma once

#include "Cachory/CachoryProtocol.h"
#include "rx/Rx.h"

#include <QHash>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace velora::test {

// A cache holding the files the test puts in it, whatever the picture type. Writes are refused
// unless the test gives it room; with room, what is added is kept in memory by id and type.
// Taking the room away refuses writes as a full disk does and makes it say it lacks room.
class FakeCachory final : public CachoryProtocol {
public:
    enum class Room { none, readOnly, some };

    explicit FakeCachory(Room room = Room::readOnly) : room_(room) {}

    void put(const QString& id, const QUrl& file)
    {
        const std::lock_guard lock(mutex_);
        files_.insert(id, file);
    }
    void setRoom(Room room)
    {
        const std::lock_guard lock(mutex_);
        room_ = room;
    }
    // The bytes added for the picture, empty when none was.
    QByteArray added(const QString& id, PictureType of) const
    {
        const std::lock_guard lock(mutex_);
        return added_.value(key(id, of));
    }

    rx::Observable<std::optional<QUrl>> url(const QString& id, PictureType of) const override
    {
        const std::lock_guard lock(mutex_);
        if (files_.contains(id))
            return rx::Observable<std::optional<QUrl>>::just(files_.value(id));
        if (added_.contains(key(id, of)))
            return rx::Observable<std::optional<QUrl>>::just(file(id, of));
        return rx::Observable<std::optional<QUrl>>::just(std::nullopt);
    }
    rx::Observable<QUrl> add(const QByteArray& data, const QString& id, PictureType of) const override
    {
        const std::lock_guard lock(mutex_);
        if (room_ == Room::readOnly)
            return rx::Observable<QUrl>::error(std::make_exception_ptr(Error("read-only cache")));
        if (room_ == Room::none)
            return rx::Observable<QUrl>::error(std::make_exception_ptr(Error(QString::fromLocal8Bit(std::strerror(ENOSPC)))));
        added_.insert(key(id, of), data);
        return rx::Observable<QUrl>::just(file(id, of));
    }
    bool lacksRoom() const override
    {
        const std::lock_guard lock(mutex_);
        return room_ == Room::none;
    }
    void clear(const QSet<QString>&) const override {}

    static QUrl file(const QString& id, PictureType of)
    {
        return QUrl::fromLocalFile(QStringLiteral("/cache/%1/%2").arg(id, toString(of)));
    }

private:
    static QString key(const QString& id, PictureType of) { return id + QLatin1Char('/') + toString(of); }

    mutable std::mutex mutex_;
    Room room_;
    QHash<QString, QUrl> files_;
    mutable QHash<QString, QByteArray> added_;
};

} // namespace velora::test
