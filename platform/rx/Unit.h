#pragma once

namespace velora::rx {

// The element of streams whose events carry no value (clicks, triggers, ticks).
struct Unit {
    constexpr bool operator==(const Unit&) const = default;
};

} // namespace velora::rx
