/*
 * Wraps a collection view's selectable flag as a sink that a stream of booleans can drive.
 */
#include "IsSelectable.h"

#include "kit/CollectionView.h"

namespace velora {

rx::Binder<bool> isSelectable(kit::CollectionView* collectionView)
{
    return rx::Binder<bool>(collectionView,
                            [](kit::CollectionView& view, const bool& selectable) { view.setSelectable(selectable); });
}

} // namespace velora
