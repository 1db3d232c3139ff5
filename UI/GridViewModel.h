#pragma once

#include "rx/PublishSubject.h"
#include "rx/Unit.h"

#include <concepts>
#include <optional>

namespace velora {

// An element of a grid screen: the grid sends one empty value into `selected` for each click on
// its item. The subject is made on the first read and stays with the element, so every read
// gives the same one and a subscriber attached before a click hears it.
class GridElementViewModel {
public:
    virtual ~GridElementViewModel() = default;

    rx::PublishSubject<rx::Unit> selected() const
    {
        if (!selected_)
            selected_.emplace();
        return *selected_;
    }

private:
    mutable std::optional<rx::PublishSubject<rx::Unit>> selected_;
};

// A grid screen's view model names its element type; the elements reach the grid through the
// controller's items() binder, held by shared pointer.
template<class VM>
concept GridViewModel = requires { typename VM::Element; }
    && std::derived_from<typename VM::Element, GridElementViewModel>;

} // namespace velora
