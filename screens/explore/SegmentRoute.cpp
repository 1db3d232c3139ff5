/*
 * Picks the route by the preview's type and passes its id on unchanged.
 */
#include "SegmentRoute.h"

namespace velora {

Route segmentRoute(const PreviewSegment& segment)
{
    return segment.type() == SegmentType::collection ? Route::collection(segment.id()) : Route::category(segment.id());
}

} // namespace velora
