#pragma once

#include "rx/Observable.h"
#include "rx/Unit.h"

#include <functional>

namespace velora {

// Every element becomes a fresh evaluation of `with`, once per element and never before the
// first; errors and completion pass through.
template<class T, class With>
auto replace(const rx::Observable<T>& source, With with)
{
    return source.map([with = std::move(with)](const T&) { return std::invoke(with); });
}

// Every element becomes the empty value.
template<class T>
rx::Observable<rx::Unit> event(const rx::Observable<T>& source)
{
    return replace(source, [] { return rx::Unit{}; });
}

} // namespace velora
