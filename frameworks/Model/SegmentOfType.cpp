/*
 * Decodes a preview first and then rejects it when its type differs from the one the caller
 * expects.
 */
#include "SegmentOfType.h"

#include "JsonReader.h"

namespace velora::json {

PreviewSegment segmentOfType(const QJsonValue& value, const QString& path, SegmentType type)
{
    PreviewSegment segment = PreviewSegment::fromJson(value, path);
    if (segment.type() != type)
        fail(path + QStringLiteral(".type"), QStringLiteral("expected \"%1\"").arg(toString(type)));
    return segment;
}

} // namespace velora::json
