#pragma once

#include "kit/CollectionView.h"
#include "rx/AnyObserver.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/Unit.h"

#include <QString>
#include <memory>
#include <optional>

namespace velora {

class RollViewModelItem;

// The header view of `kind` the collection view hands out under `identifier`, which must be a
// `View`; anything else stops the program.
QWidget* dequeueRollHeader(kit::CollectionView& collectionView, const QString& kind, const QString& identifier,
                           const kit::IndexPath& indexPath, const QMetaObject& expected);
template<class View>
View* dequeueRollHeader(kit::CollectionView& collectionView, const QString& kind, const QString& identifier,
                        const kit::IndexPath& indexPath)
{
    return static_cast<View*>(dequeueRollHeader(collectionView, kind, identifier, indexPath, View::staticMetaObject));
}

// A picture cell bound afresh to `item`; `position` is the number it shows, if any. Only a
// picture on a desktop shows its download state.
std::shared_ptr<kit::CollectionViewItem> bindRollCell(kit::CollectionView& collectionView, const kit::IndexPath& indexPath,
                                                      const std::shared_ptr<RollViewModelItem>& item,
                                                      std::optional<int> position, bool isSlot);

// Each tap goes into `input`, for as long as `bag` holds the binding.
void forwardTaps(const rx::Observable<rx::Unit>& taps, const rx::AnyObserver<rx::Unit>& input, rx::DisposeBag& bag);

} // namespace velora
