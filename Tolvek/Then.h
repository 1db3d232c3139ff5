#pragma once

#include <functional>
#include <memory>

namespace velora {

// Configure-and-return: make an object and set it up in one expression.
// Shared objects are configured in place and the same object comes back.
template <class T, class Block>
std::shared_ptr<T> then(std::shared_ptr<T> object, Block&& block)
{
    std::invoke(std::forward<Block>(block), *object);
    return object;
}

// Widgets and other parent-owned objects travel as plain pointers.
template <class T, class Block>
T* then(T* object, Block&& block)
{
    std::invoke(std::forward<Block>(block), *object);
    return object;
}

// Values are copied: the block changes the copy, the original stays as it was.
template <class T, class Block>
T then(T value, Block&& block)
{
    std::invoke(std::forward<Block>(block), value);
    return value;
}

} // namespace velora
