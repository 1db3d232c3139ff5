#pragma once

#include "Cachory/CachoryProtocol.h"
#include "Model/Image.h"
#include "rx/Observable.h"
#include "rx/TestableObserver.h"
#include "support/TestSupport.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <atomic>
#include <vector>

namespace velora::test {

// Subscribes and pumps the event loop until the stream ends; events may come from any thread.
template <class T>
std::vector<rx::Event<T>> record(const rx::Observable<T>& stream)
{
    auto observer = std::make_shared<rx::TestableObserver<T>>([] { return rx::Duration::zero(); });
    const auto subscription = stream.subscribe(rx::AnyObserver<T>(observer));
    const auto ended = [&] {
        const auto events = observer->events();
        return !events.empty() && events.back().value.isStopEvent();
    };
    waitUntil(ended);
    subscription.dispose();
    std::vector<rx::Event<T>> events;
    for (const auto& recorded : observer->events())
        events.push_back(recorded.value);
    return events;
}

// The one element of a stream that must deliver one and complete; a null image otherwise.
inline QImage recordImage(const rx::Observable<QImage>& stream)
{
    const auto events = record(stream);
    return events.size() == 2 && events[0].isNext() && events[1].isCompleted() ? events[0].element() : QImage();
}

// The error a stream ended with, as E; nothing when it ended otherwise.
template <class E, class T>
std::optional<E> recordError(const rx::Observable<T>& stream)
{
    const auto events = record(stream);
    if (events.size() != 1 || !events[0].isError())
        return std::nullopt;
    try {
        std::rethrow_exception(events[0].error());
    } catch (const E& error) {
        return error;
    } catch (...) {
        return std::nullopt;
    }
}

inline Image catalogueImage(const QString& id, QMap<Image::Kind, QUrl> urls)
{
    return Image(id, std::move(urls), Image::Palette{QStringLiteral("#000000"), QStringLiteral("#ffffff")});
}

// Vertical stripes of equal width, one per colour, left to right.
inline QImage stripes(int width, int height, const std::vector<QColor>& colours)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    const int stripe = width / static_cast<int>(colours.size());
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixelColor(x, y, colours[std::min<std::size_t>(x / stripe, colours.size() - 1)]);
    return image;
}

inline QByteArray encoded(const QImage& image, const char* format = "PNG")
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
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
    void clear(const QSet<QString>& exceptIds) const override { cachory_->clear(exceptIds); }

    mutable std::atomic<int> lookups{0};

private:
    std::shared_ptr<CachoryProtocol> cachory_;
};

} // namespace velora::test
