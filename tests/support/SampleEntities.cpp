#include "SampleEntities.h"

#include "SampleCatalogue.h"
#include "foundation/Error.h"

namespace velora::test {

namespace {

QString generated(const QTemporaryDir& dir)
{
    catalogue::generateSampleCatalogue(dir.path());
    return dir.path();
}

} // namespace

SampleEntities::SampleEntities() : catalogue_(catalogue::Catalogue::load(generated(dir_))) {}

Category SampleEntities::category(const QString& id) const
{
    const auto document = catalogue_.category(id, {});
    if (!document)
        throw Error(QStringLiteral("no category ") + id);
    return Category::fromJson(*document);
}

Collection SampleEntities::collection(const QString& id) const
{
    const auto document = catalogue_.collection(id, {});
    if (!document)
        throw Error(QStringLiteral("no collection ") + id);
    return Collection::fromJson(*document);
}

QImage SampleEntities::picture(const Image& image) const
{
    const auto path = catalogue_.picturePath(image.id(), QStringLiteral("original"));
    return path ? QImage(*path) : QImage();
}

} // namespace velora::test
