/*
 * Lets a stream of booleans drive a menu item's enabled or hidden state, through binders whose
 * callbacks work on the item passed in.
 */
#pragma once

#include "kit/MenuItem.h"
#include "rx/qt/Binder.h"

namespace velora::reactive {

inline rx::Binder<bool> isEnabled(kit::MenuItem& item)
{
    return rx::Binder<bool>(&item, [](kit::MenuItem& target, bool enabled) { target.setEnabled(enabled); });
}

inline rx::Binder<bool> isHidden(kit::MenuItem& item)
{
    return rx::Binder<bool>(&item, [](kit::MenuItem& target, bool hidden) { target.setHidden(hidden); });
}

} // namespace velora::reactive
