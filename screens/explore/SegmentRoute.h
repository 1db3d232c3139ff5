#pragma once

#include "Model/PreviewSegment.h"
#include "navigation/Route.h"

namespace velora {

// Where a chosen preview leads: its collection, or its category for any other kind.
Route segmentRoute(const PreviewSegment& segment);

} // namespace velora
