#pragma once

#include "Menu/MenuItemViewModel.h"
#include "Model/Slot.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"
#include "rx/PublishSubject.h"

#include <memory>
#include <vector>

namespace velora {

// The playing slots as item models, one per screen; every list brings new models. Nothing is
// replayed: a subscriber sees the lists that come after it.
class MenuSlotsViewModel {
public:
    using Items = std::vector<std::shared_ptr<MenuItemViewModel>>;

    MenuSlotsViewModel(const rx::Observable<std::vector<Slot>>& playing, MenuItemViewModel::Services services);

    rx::Observable<Items> items() const { return items_.asObservable(); }

private:
    rx::PublishSubject<Items> items_;
    rx::DisposeBag bag_;
};

} // namespace velora
