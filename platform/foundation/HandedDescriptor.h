#pragma once

#include <utility>

namespace velora {

// A descriptor on its way to the thread that serves it: closed, reset, where it is never taken.
class HandedDescriptor {
public:
    explicit HandedDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~HandedDescriptor();
    HandedDescriptor(const HandedDescriptor&) = delete;
    HandedDescriptor& operator=(const HandedDescriptor&) = delete;
    int take() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_;
};

} // namespace velora
