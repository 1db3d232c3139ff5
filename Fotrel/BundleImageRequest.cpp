/*
 * Identifies a bundled picture by name alone: for "logo" the cache key is
 * "BundleImageRequestlogo".
 */
#include "BundleImageRequest.h"

namespace velora {

QString BundleImageRequest::cacheKey() const
{
    return QStringLiteral("BundleImageRequest") + name_;
}

ImageRequestPtr BundleImageRequest::with(const Size&) const
{
    // The argument is dropped here and in the other with() overloads, so the copy has an equal
    // cache key.
    return std::make_shared<BundleImageRequest>(*this);
}

ImageRequestPtr BundleImageRequest::with(Image::Kind) const
{
    return std::make_shared<BundleImageRequest>(*this);
}

ImageRequestPtr BundleImageRequest::with(ImageProcessorPtr) const
{
    return std::make_shared<BundleImageRequest>(*this);
}

QString BundleImageRequest::description() const
{
    return QStringLiteral("BundleImageRequest(name: \"%1\")").arg(name_);
}

} // namespace velora
