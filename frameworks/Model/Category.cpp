/*
 * Decodes a category from a JSON object that must hold both its own segment and a list of
 * collection segments.
 */
#include "Category.h"

#include "JsonReader.h"
#include "SegmentOfType.h"

namespace velora {

Category::Category(PreviewSegment segment, std::vector<PreviewSegment> collections)
    : segment_(std::move(segment)), collections_(std::move(collections))
{
}

Category Category::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);
    // The reader passes each element its own path, such as "collections[2]", so an error names the
    // exact element.
    auto collection = [](const QJsonValue& value, const QString& at) {
        return json::segmentOfType(value, at, SegmentType::collection);
    };
    return Category(json::segmentOfType(reader.required("segment"), reader.path("segment"), SegmentType::category),
                    reader.array("collections", collection));
}

} // namespace velora
