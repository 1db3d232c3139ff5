/*
 * Builds a model's picture request and colours from a catalogue image or a bundled picture's name,
 * and picks text colours that read against them. Both constructors go through managed(), so a
 * model without a manager keeps its colours but has no request.
 */
#include "ComponentModel.h"

#include "Fotrel/BundleImageRequest.h"
#include "Fotrel/Fotrel.h"
#include "Fotrel/NetworkImageRequest.h"
#include "kit/Color.h"

namespace velora {

namespace {

const QColor defaultTextColor(48, 49, 51);

std::optional<ManagedImageRequest> managed(ImageRequestPtr request, const std::shared_ptr<const Fotrel>& manager)
{
    if (!manager)
        return std::nullopt;
    return ManagedImageRequest(std::move(request), manager);
}

} // namespace

ComponentModel::ComponentModel(QString title, std::optional<QString> subtitle, std::optional<Image> image,
                               std::shared_ptr<const Fotrel> manager)
    : title_(std::move(title)), subtitle_(std::move(subtitle)), manager_(std::move(manager))
{
    if (!image)
        return;
    // The palette has to be read before the image is moved into the request below.
    dominantColor_ = kit::colorFromHex(image->palette().dominant);
    bottomColor_ = kit::colorFromHex(image->palette().bottom);
    imageRequest_ = managed(std::make_shared<NetworkImageRequest>(std::move(image)), manager_);
}

ComponentModel::ComponentModel(QString title, std::optional<QString> subtitle, const QString& imageNamed,
                               std::optional<QColor> dominantColor, std::optional<QColor> bottomColor,
                               std::shared_ptr<const Fotrel> manager)
    : title_(std::move(title)), subtitle_(std::move(subtitle)), dominantColor_(std::move(dominantColor)),
      bottomColor_(std::move(bottomColor)), manager_(std::move(manager))
{
    // An empty name means no picture; the given colours still apply.
    if (!imageNamed.isEmpty())
        imageRequest_ = managed(std::make_shared<BundleImageRequest>(imageNamed), manager_);
}

QColor ComponentModel::textColor() const
{
    // A fully transparent main colour counts as none.
    if (!dominantColor_ || dominantColor_->alpha() == 0)
        return defaultTextColor;
    return textColor(*dominantColor_);
}

QColor ComponentModel::textColor(const QColor& background) const
{
    // Stands in for a missing palette colour. When the background is the main colour itself, that
    // candidate has a contrast of only 1:1, so the choice falls to the others.
    const QColor none(Qt::transparent);
    // A colour of the palette or the default dark only where it reads with room to spare: the
    // picture behind a title varies around the colour it is measured against. Black or white
    // otherwise, whichever reads better.
    return kit::readableColor({dominantColor_.value_or(none), bottomColor_.value_or(none), defaultTextColor}, background,
                              7.0);
}

bool ComponentModel::operator==(const ComponentModel& other) const
{
    // Managers are compared by pointer, so models with separate but alike managers differ.
    return title_ == other.title_ && subtitle_ == other.subtitle_ && imageRequest_ == other.imageRequest_
           && dominantColor_ == other.dominantColor_ && bottomColor_ == other.bottomColor_
           && manager_ == other.manager_;
}

} // namespace velora
