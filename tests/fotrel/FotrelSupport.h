#pragma once

#include "Cachory/CachoryProtocol.h"
#include "Model/Image.h"
#include "rx/Observable.h"
#include "support/PictureHeaders.h"
#include "support/StreamAwait.h"

#include <QColor>
#include <QImage>
#include <atomic>
#include <vector>

namespace velora::test {

// The one element of a stream that must deliver one and complete; a null image otherwise.
inline QImage recordImage(const rx::Observable<QImage>& stream)
{
    const auto events = await(stream);
    return events.size() == 2 && events[0].isNext() && events[1].isCompleted() ? events[0].element() : QImage();
}

inline Image catalogueImage(const QString& id, QMap<Image::Kind, QUrl> urls)
{
    return Image(id, std::move(urls), Image::Palette{QStringLiteral("#000000"), QStringLiteral("#ffffff")});
}

// Vertical stripes of equal width, one per colour, left to right.
inline QImage stripes(int width, int height, const std::vector<QColor>& colours)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // Integer division can leave columns over, and these go to the last colour: width 10 with
    // three colours gives stripes of 3, and x = 9 has its index 3 clamped to 2. There must be at
    // least one colour and no more colours than columns, since the code divides by both their
    // number and the stripe width.
    const int stripe = width / static_cast<int>(colours.size());
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelColor(x, y, colours[std::min<std::size_t>(x / stripe, colours.size() - 1)]);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    return encodedPicture(image, format);
}

// The picture cache, counting the lookups that reach it.
class CountingCachory final : public CachoryProtocol {
public:
    explicit CountingCachory(std::shared_ptr<CachoryProtocol> cachory) : cachory_(std::move(cachory)) {}

    rx::Observable<std::optional<QUrl>> url(const QString& id, PictureType of) const override
    {
        ++lookups;
        return cachory_->url(id, of);
    }
    rx::Observable<QUrl> add(const QByteArray& data, const QString& forId, PictureType of) const override
    {
        return cachory_->add(data, forId, of);
    }
    bool lacksRoom() const override { return cachory_->lacksRoom(); }
    void clear(const QSet<QString>& exceptIds) const override { cachory_->clear(exceptIds); }

    // Raised by url() only, whether or not it finds a file; mutable because url() is const.
    mutable std::atomic<int> lookups{0};

private:
    std::shared_ptr<CachoryProtocol> cachory_;
};

} // namespace velora::test
