#pragma once

#include "ImageRequest.h"

namespace velora {

// A picture the application carries, by name (the Qt resource ":/images/<name>"); it takes no
// size, kind or processor.
class BundleImageRequest final : public ImageRequest {
public:
    explicit BundleImageRequest(QString named) : name_(std::move(named)) {}

    const QString& name() const { return name_; }

    QString cacheKey() const override;
    ImageRequestPtr with(const Size& size) const override;
    ImageRequestPtr with(Image::Kind kind) const override;
    ImageRequestPtr with(ImageProcessorPtr processor) const override;
    QString description() const override;

private:
    QString name_;
};

} // namespace velora
