/*
 * Writes the sample catalogue into a temporary folder, loads it from there and turns its documents
 * into entities and its picture files into images. The image manager from fotrel() reads its
 * pictures back through the same object, to which it keeps a reference.
 */
#include "SampleEntities.h"

#include "SampleCatalogue.h"
#include "Fotrel/Fotrel.h"
#include "Fotrel/NetworkImageRequest.h"
#include "foundation/Error.h"

namespace velora::test {

namespace {

QString generated(const QTemporaryDir& dir)
{
    catalogue::generateSampleCatalogue(dir.path());
    return dir.path();
}

class SampleFotrel final : public Fotrel {
public:
    explicit SampleFotrel(const SampleEntities& sample) : sample_(sample) {}

    rx::Observable<QImage> run(const ImageRequestPtr& request) const override
    {
        // A null request, another kind of request or one without an image completes with no value.
        const auto* network = dynamic_cast<const NetworkImageRequest*>(request.get());
        if (!network || !network->image())
            return rx::Observable<QImage>::empty();
        QImage picture = sample_.picture(*network->image());
        // Applied in the request's order, each processor working on the result of the one before.
        for (const auto& processor : network->processors())
            picture = processor->process(picture);
        return rx::Observable<QImage>::just(picture);
    }

private:
    const SampleEntities& sample_;
};

} // namespace

// The folder is filled while catalogue_ is being initialised, so dir_ must stay declared before
// it.
SampleEntities::SampleEntities() : catalogue_(catalogue::Catalogue::load(generated(dir_))) {}

// An unknown id throws, so a test does not go on with an empty entity.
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

// A null image where the catalogue has no original for the id.
QImage SampleEntities::picture(const Image& image) const
{
    const auto path = catalogue_.picturePath(image.id(), QStringLiteral("original"));
    return path ? QImage(*path) : QImage();
}

std::shared_ptr<const Fotrel> SampleEntities::fotrel() const
{
    return std::make_shared<SampleFotrel>(*this);
}

} // namespace velora::test
