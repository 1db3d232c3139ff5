/*
 * Builds a collection from a JSON object; "segment" and "images" must both be present, but an
 * empty image list is accepted.
 */
#include "Collection.h"

#include "JsonReader.h"
#include "SegmentOfType.h"

namespace velora {

Collection::Collection(PreviewSegment segment, std::vector<Image> images)
    : segment_(std::move(segment)), images_(std::move(images))
{
}

Collection Collection::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);
    return Collection(json::segmentOfType(reader.required("segment"), reader.path("segment"), SegmentType::collection),
                      reader.array("images", &Image::fromJson));
}

} // namespace velora
