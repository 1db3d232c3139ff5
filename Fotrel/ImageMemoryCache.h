#pragma once

#include <QCache>
#include <QImage>
#include <QString>
#include <mutex>
#include <optional>

namespace velora {

// Finished images by cache key, bounded by their bytes: past the limit the least recently used
// go first. Safe to use from any thread.
class ImageMemoryCache {
public:
    explicit ImageMemoryCache(qint64 costLimit);

    // Counts as a use.
    std::optional<QImage> image(const QString& key) const;
    // An image larger than the whole limit is not kept.
    void insert(const QString& key, const QImage& image);

private:
    mutable std::mutex mutex_;
    QCache<QString, QImage> cache_;
};

} // namespace velora
