#pragma once

#include "ImageProcessor.h"
#include "Model/Image.h"
#include "Size.h"

#include <QString>
#include <memory>

namespace velora {

class ImageRequest;
using ImageRequestPtr = std::shared_ptr<const ImageRequest>;

// Which picture a screen wants and how it is to be processed; an immutable value. The cache
// key identifies the finished image: requests with equal keys are equal.
class ImageRequest {
public:
    virtual ~ImageRequest() = default;

    virtual QString cacheKey() const = 0;
    virtual ImageRequestPtr with(const Size& size) const = 0;
    virtual ImageRequestPtr with(Image::Kind kind) const = 0;
    virtual ImageRequestPtr with(ImageProcessorPtr processor) const = 0;
    // One line for diagnostics.
    virtual QString description() const = 0;

    bool operator==(const ImageRequest& other) const { return cacheKey() == other.cacheKey(); }
};

} // namespace velora
