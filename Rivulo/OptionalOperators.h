#pragma once

#include "rx/Observable.h"

#include <functional>
#include <optional>
#include <type_traits>

// Operators over streams of optional values.
namespace velora {

// Absent stays absent; a present value goes through `transform`. A throwing transform ends
// the stream with its error.
template<class W, class Transform>
auto mapNonNil(const rx::Observable<std::optional<W>>& source, Transform transform)
{
    using R = std::decay_t<std::invoke_result_t<Transform&, const W&>>;
    return source.map([transform = std::move(transform)](const std::optional<W>& element) -> std::optional<R> {
        if (!element)
            return std::nullopt;
        return std::invoke(transform, *element);
    });
}

// As mapNonNil, with a transform that itself gives an optional, emitted as it is.
template<class W, class Transform>
auto flatMapNonNil(const rx::Observable<std::optional<W>>& source, Transform transform)
{
    using Result = std::decay_t<std::invoke_result_t<Transform&, const W&>>;
    return source.map([transform = std::move(transform)](const std::optional<W>& element) -> Result {
        if (!element)
            return std::nullopt;
        return std::invoke(transform, *element);
    });
}

// A present value as it is; for an absent one, a fresh evaluation of `orElse`.
template<class W, class OrElse>
rx::Observable<W> getOrElse(const rx::Observable<std::optional<W>>& source, OrElse orElse)
{
    return source.map([orElse = std::move(orElse)](const std::optional<W>& element) -> W {
        return element ? *element : W(std::invoke(orElse));
    });
}

} // namespace velora
