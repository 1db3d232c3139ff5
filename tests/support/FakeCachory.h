#pragma once

#include "Cachory/CachoryProtocol.h"
#include "rx/Rx.h"

#include <QHash>
#include <mutex>

namespace velora::test {

// A cache holding the files the test puts in it, whatever the picture type; writes are refused.
class FakeCachory final : public CachoryProtocol {
public:
    void put(const QString& id, const QUrl& file)
    {
        const std::lock_guard lock(mutex_);
        files_.insert(id, file);
    }

    rx::Observable<std::optional<QUrl>> url(const QString& id, PictureType) const override
    {
        const std::lock_guard lock(mutex_);
        return rx::Observable<std::optional<QUrl>>::just(files_.contains(id) ? std::optional(files_.value(id)) : std::nullopt);
    }
    rx::Observable<QUrl> add(const QByteArray&, const QString&, PictureType) const override
    {
        return rx::Observable<QUrl>::error(std::make_exception_ptr(Error("read-only cache")));
    }
    void clear(const QSet<QString>&) const override {}

private:
    mutable std::mutex mutex_;
    QHash<QString, QUrl> files_;
};

} // namespace velora::test
