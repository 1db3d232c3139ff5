/*
 * Decodes a search answer by having PreviewSegment::fromJson read the elements of "segments".
 */
#include "SearchResult.h"

#include "JsonReader.h"

namespace velora {

SearchResult SearchResult::fromJson(const QJsonValue& json, const QString& path)
{
    const json::Reader reader(json, path);
    return SearchResult(reader.array("segments", &PreviewSegment::fromJson));
}

} // namespace velora
