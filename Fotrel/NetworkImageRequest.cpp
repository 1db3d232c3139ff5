#include "NetworkImageRequest.h"

#include "Tolvek/Sequence.h"

#include <QPainter>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace velora {

namespace {

// A number as the keys have always printed it: the shortest form that reads back the same,
// with ".0" on whole numbers.
QString printed(double value)
{
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    if (std::isfinite(value) && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString printed(const QSizeF& size)
{
    return QStringLiteral("(%1, %2)").arg(printed(size.width()), printed(size.height()));
}

// The part of an image inside `rect` (within the image), sharing its pixels: copying most of
// a large picture would cost as much as scaling it. Valid while `image` lives.
QImage region(const QImage& image, const QRect& rect)
{
    if (rect == image.rect())
        return image;
    if (image.depth() % 8 != 0)
        return image.copy(rect);
    QImage view(image.constScanLine(rect.top()) + rect.left() * (image.depth() / 8), rect.width(), rect.height(),
                image.bytesPerLine(), image.format());
    view.setColorTable(image.colorTable());
    return view;
}

class ResizeImageProcessor final : public ImageProcessor {
public:
    ResizeImageProcessor(QSizeF size, FillMode fillMode) : size_(size), fillMode_(fillMode) {}

    QString cacheKey() const override
    {
        return QStringLiteral("resized-") + printed(size_) + QLatin1Char('-') + toString(fillMode_);
    }

    // A zero target side keeps the picture's own. The picture is scaled by the fill mode and
    // centred on a transparent canvas of the target size; what falls outside is cut off.
    QImage process(const QImage& image) const override
    {
        const double width = image.width();
        const double height = image.height();
        if (width <= 0 || height <= 0)
            return image;
        const double targetWidth = size_.width() > 0 ? size_.width() : width;
        const double targetHeight = size_.height() > 0 ? size_.height() : height;

        struct ScalingFactor {
            double x;
            double y;
        } factor{targetWidth / width, targetHeight / height};
        const bool widerThanPicture = targetWidth / targetHeight > width / height;
        switch (fillMode_) {
        case FillMode::aspectFit:
            factor.x = factor.y = widerThanPicture ? factor.y : factor.x;
            break;
        case FillMode::aspectFill:
            factor.x = factor.y = widerThanPicture ? factor.x : factor.y;
            break;
        case FillMode::stretch:
            break;
        }

        QImage canvas(std::max(1, qRound(targetWidth)), std::max(1, qRound(targetHeight)),
                      QImage::Format_ARGB32_Premultiplied);
        canvas.fill(Qt::transparent);
        // Where the whole picture would land; only the source pixels behind the visible part are
        // scaled, so a long strip filled into a small box costs no more than the box.
        const QSize drawn(std::max(1, qRound(width * factor.x)), std::max(1, qRound(height * factor.y)));
        const QPoint origin(qFloor((canvas.width() - drawn.width()) / 2.0), qFloor((canvas.height() - drawn.height()) / 2.0));
        const double scaleX = drawn.width() / width;
        const double scaleY = drawn.height() / height;
        const QRect visible = QRect(origin, drawn).intersected(canvas.rect());
        if (visible.isEmpty())
            return canvas;
        const QRect source = QRectF((visible.left() - origin.x()) / scaleX, (visible.top() - origin.y()) / scaleY,
                                    visible.width() / scaleX, visible.height() / scaleY)
                                 .toAlignedRect()
                                 .intersected(image.rect());
        const int left = qRound(source.left() * scaleX);
        const int top = qRound(source.top() * scaleY);
        const QSize pieceSize(std::max(1, qRound((source.right() + 1) * scaleX) - left),
                              std::max(1, qRound((source.bottom() + 1) * scaleY) - top));
        const QImage piece = region(image, source);
        // Scaled ahead with area sampling: a painter's transform would alias a large reduction.
        const QImage scaled =
            pieceSize == piece.size() ? piece : piece.scaled(pieceSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter painter(&canvas);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        painter.drawImage(origin + QPoint(left, top), scaled);
        painter.end();
        return canvas;
    }

private:
    QSizeF size_;
    FillMode fillMode_;
};

bool isResize(const ImageProcessorPtr& processor)
{
    return dynamic_cast<const ResizeImageProcessor*>(processor.get()) != nullptr;
}

// Strict comparisons: exactly 800 x 720 still fetches medium, exactly 200 x 200 small.
Image::Kind kindForArea(const QSizeF& size)
{
    const double area = size.width() * size.height();
    if (area > 576000)
        return Image::Kind::large;
    if (area > 40000)
        return Image::Kind::medium;
    return Image::Kind::small;
}

// Ids come from the catalogue; encoded, they stay on one line and apart from other key parts.
QString encoded(const QString& id)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString describe(const Size& size)
{
    const auto& bounded = size.asBounded();
    if (!bounded)
        return QStringLiteral("original");
    return QStringLiteral("bounded(size: %1, fillMode: %2)").arg(printed(bounded->size), toString(bounded->fillMode));
}

} // namespace

NetworkImageRequest::NetworkImageRequest(std::optional<Image> image)
    : NetworkImageRequest(Size::original(), Image::Kind::original, std::move(image), {})
{
}

NetworkImageRequest::NetworkImageRequest(Size size, Image::Kind kind, std::optional<Image> image,
                                         std::vector<ImageProcessorPtr> processors)
    : size_(size), kind_(kind), image_(std::move(image)), processors_(std::move(processors))
{
}

QUrl NetworkImageRequest::url() const
{
    return image_ ? image_->url(kind_) : QUrl();
}

QString NetworkImageRequest::cacheKey() const
{
    const QUrl url = this->url();
    // Without a URL the image id and the size class tell requests apart.
    QString key = url.isEmpty()
                      ? QStringLiteral("NetworkImageRequest/%1/%2")
                            .arg(image_ ? encoded(image_->id()) : QString(),
                                 toString(kind_))
                      : url.toString(QUrl::FullyEncoded);
    for (const auto& processor : processors_)
        key += processor->cacheKey();
    return key;
}

ImageRequestPtr NetworkImageRequest::with(const Size& size) const
{
    auto processors = processorsWithoutResize();
    const auto& bounded = size.asBounded();
    if (!bounded)
        return std::make_shared<NetworkImageRequest>(Size::original(), Image::Kind::original, image_, std::move(processors));
    processors.insert(processors.begin(), std::make_shared<ResizeImageProcessor>(bounded->size, bounded->fillMode));
    return std::make_shared<NetworkImageRequest>(size, kindForArea(bounded->size), image_, std::move(processors));
}

ImageRequestPtr NetworkImageRequest::with(Image::Kind kind) const
{
    return std::make_shared<NetworkImageRequest>(size_, kind, image_, processorsWithoutResize());
}

ImageRequestPtr NetworkImageRequest::with(ImageProcessorPtr processor) const
{
    auto processors = processors_;
    processors.push_back(std::move(processor));
    return std::make_shared<NetworkImageRequest>(size_, kind_, image_, std::move(processors));
}

QString NetworkImageRequest::description() const
{
    QStringList keys;
    for (const auto& processor : processors_)
        keys << processor->cacheKey();
    return QStringLiteral("NetworkImageRequest(size: %1, kind: %2, image: %3, processors: [%4])")
        .arg(describe(size_), toString(kind_), image_ ? QStringLiteral("\"%1\"").arg(encoded(image_->id())) : QStringLiteral("nil"),
             keys.join(QStringLiteral(", ")));
}

std::vector<ImageProcessorPtr> NetworkImageRequest::processorsWithoutResize() const
{
    return exclude(processors_, isResize);
}

} // namespace velora
