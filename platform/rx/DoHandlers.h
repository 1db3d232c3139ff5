#pragma once

#include <exception>
#include <functional>

namespace velora::rx {

// The side effects of doOn(); any may be left empty. Designated initialisers read well:
// `.doOn({.onNext = [](int v) { ... }})`.
template<class T>
struct DoHandlers {
    std::function<void(const T&)> onNext = {};
    std::function<void(std::exception_ptr)> onError = {};
    std::function<void()> onCompleted = {};
    std::function<void()> onSubscribe = {};
    std::function<void()> onDispose = {};
};

} // namespace velora::rx
