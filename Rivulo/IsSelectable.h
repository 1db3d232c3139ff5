#pragma once

#include "kit/CollectionView.h"
#include "rx/qt/Binder.h"

namespace velora::reactive {

// Each value sets whether the user can select the collection view's items, on the main thread.
inline rx::Binder<bool> isSelectable(kit::CollectionView& view)
{
    return rx::Binder<bool>(&view, [](kit::CollectionView& target, bool selectable) { target.setSelectable(selectable); });
}

} // namespace velora::reactive
