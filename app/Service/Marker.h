/*
 * A shared stream of regions; late subscribers miss earlier ones.
 */
#pragma once

#include "Service/VeloraRegion.h"
#include "rx/PublishSubject.h"

namespace velora {

template <RegionType Region>
class Marker {
public:
    rx::PublishSubject<Region> marker;
};

} // namespace velora
