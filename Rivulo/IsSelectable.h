#pragma once

#include "rx/qt/Binder.h"

namespace velora::kit {
class CollectionView;
}

namespace velora {

// Each value sets whether the user can select the collection view's items, on the main thread.
rx::Binder<bool> isSelectable(kit::CollectionView* collectionView);

} // namespace velora
