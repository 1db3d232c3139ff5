#pragma once

#include <QImage>
#include <QString>
#include <memory>

namespace velora {

// A transformation applied to a loaded picture before it is shown and kept in memory.
class ImageProcessor {
public:
    virtual ~ImageProcessor() = default;
    // Names the transformation with its parameters; part of the request's cache key.
    virtual QString cacheKey() const = 0;
    // A new image, or the argument itself when there is nothing to do.
    virtual QImage process(const QImage& image) const = 0;
};

using ImageProcessorPtr = std::shared_ptr<const ImageProcessor>;

} // namespace velora
