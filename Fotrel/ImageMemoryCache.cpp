#include "ImageMemoryCache.h"

namespace velora {

ImageMemoryCache::ImageMemoryCache(qint64 costLimit) : cache_(costLimit) {}

std::optional<QImage> ImageMemoryCache::image(const QString& key) const
{
    std::lock_guard lock(mutex_);
    if (const QImage* found = cache_.object(key))
        return *found;
    return std::nullopt;
}

void ImageMemoryCache::insert(const QString& key, const QImage& image)
{
    std::lock_guard lock(mutex_);
    // QCache owns what it holds and deletes it on eviction.
    cache_.insert(key, new QImage(image), image.sizeInBytes());
}

} // namespace velora
