#pragma once

#include "rx/Observable.h"

#include <functional>

namespace velora {

// Whether a screen's empty placeholder is hidden: while the network is reachable it is; while
// it is not, it is hidden exactly when the loaded content is not empty. Each reachability
// report ends the following of the content that the previous one started. Nothing is
// delivered while unreachable until the content has said something. Repeats are dropped.
inline rx::Observable<bool> placeholderHidden(const rx::Observable<bool>& reachable,
                                              std::function<rx::Observable<bool>()> hasContent)
{
    return reachable
        .flatMapLatest([hasContent = std::move(hasContent)](bool isReachable) {
            return isReachable ? rx::Observable<bool>::just(true) : hasContent();
        })
        .distinctUntilChanged();
}

} // namespace velora
