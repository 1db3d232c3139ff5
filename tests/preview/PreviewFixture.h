#pragma once

#include "Model/Collection.h"
#include "Model/Image.h"
#include "Model/PreviewSegment.h"
#include "rx/Event.h"
#include "support/FakeContainer.h"

#include <QStringList>

namespace velora::test {

// An image "i<n>" with colours of its own, which tell the pictures apart; odd ones carry an
// author, a source and tags.
inline Image previewImage(int n)
{
    const QString id = QStringLiteral("i%1").arg(n);
    const Image::Palette palette{QStringLiteral("#1020%1").arg(n, 2, 16, QLatin1Char('0')), QStringLiteral("#405060")};
    if (n % 2 == 0)
        return Image(id, {}, palette, id);
    return Image(id, {}, palette, id,
                 QStringLiteral("https://images.example.com/p"),
                 Image::Author{QStringLiteral("Velora Sample"), QUrl(QStringLiteral("https://example.com/sample"))},
                 {QStringLiteral("sea"), QStringLiteral("sky")});
}

// Collection "c" of `count` images, with a slug or none.
inline Collection previewCollection(int count, std::optional<QString> slug = QStringLiteral("sea-and-sky"))
{
    std::vector<Image> images;
    for (int n = 0; n < count; ++n)
        images.push_back(previewImage(n));
    return Collection(PreviewSegment(QStringLiteral("c"), QStringLiteral("Sea"), std::move(slug), SegmentType::collection),
                      std::move(images));
}

inline void deliver(FakeContainer& container, const Collection& collection)
{
    container.repositoryFake->collectionEvents.onNext(rx::Event<Collection>::next(collection));
}

} // namespace velora::test
