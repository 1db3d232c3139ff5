#pragma once

#include <utility>

namespace velora::catalogue::detail {

// Resets a connection as it is closed, the system keeping nothing of it still to send.
void resetDescriptor(int descriptor);

// A descriptor on its way to the serving thread: closed, reset, where it is never taken.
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

} // namespace velora::catalogue::detail
