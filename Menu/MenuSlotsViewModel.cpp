/*
 * Turns each list of playing slots into a fresh list of item models, all built with the same
 * services, and passes it to those subscribed at that moment.
 */
#include "MenuSlotsViewModel.h"

#include "rx/Rx.h"

namespace velora {

MenuSlotsViewModel::MenuSlotsViewModel(const rx::Observable<std::vector<Slot>>& playing,
                                       MenuItemViewModel::Services services)
{
    playing.map([services](const std::vector<Slot>& list) {
             Items items;
             for (const Slot& slot : list)
                 items.push_back(std::make_shared<MenuItemViewModel>(slot.wallpaper(), services));
             return items;
         })
        .subscribe(items_.asObserver())
        .disposed(bag_);
}

} // namespace velora
