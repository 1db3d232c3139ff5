#pragma once

#include "PreviewSegment.h"

namespace velora::json {

// Decodes a preview segment that must be of `type`; a category listed where a collection
// belongs would be stored under the wrong kind.
PreviewSegment segmentOfType(const QJsonValue& value, const QString& path, SegmentType type);

} // namespace velora::json
