#pragma once

#include "rx/Observable.h"

namespace velora {

// Flips a Bool on every element and emits it: the first element gives !startWith. Each
// subscription starts again from `startWith`, which itself is never emitted.
template<class T>
rx::Observable<bool> toggle(const rx::Observable<T>& source, bool startWith)
{
    return source.scan(startWith, [](bool state, const T&) { return !state; });
}

} // namespace velora
