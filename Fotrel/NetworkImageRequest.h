#pragma once

#include "ImageRequest.h"

#include <QUrl>
#include <optional>
#include <vector>

namespace velora {

// A catalogue picture at one of its size classes. Asked for a bounded size, it picks the size
// class by the area and puts a resize processor in front of its processors.
class NetworkImageRequest final : public ImageRequest {
public:
    // The original size class at its original size, without processors; without an image the
    // request is invalid.
    explicit NetworkImageRequest(std::optional<Image> image);
    // Every member as given; the with() functions keep them consistent.
    NetworkImageRequest(Size size, Image::Kind kind, std::optional<Image> image, std::vector<ImageProcessorPtr> processors);

    const Size& size() const { return size_; }
    Image::Kind kind() const { return kind_; }
    const std::optional<Image>& image() const { return image_; }
    const std::vector<ImageProcessorPtr>& processors() const { return processors_; }
    // The image's URL for the kind; empty without an image or without a URL for the kind.
    QUrl url() const;

    QString cacheKey() const override;
    ImageRequestPtr with(const Size& size) const override;
    // Drops the resize processor and keeps the size.
    ImageRequestPtr with(Image::Kind kind) const override;
    ImageRequestPtr with(ImageProcessorPtr processor) const override;
    QString description() const override;

private:
    std::vector<ImageProcessorPtr> processorsWithoutResize() const;

    Size size_;
    Image::Kind kind_;
    std::optional<Image> image_;
    std::vector<ImageProcessorPtr> processors_;
};

} // namespace velora
