#include "HandedDescriptor.h"

#include <sys/socket.h>
#include <unistd.h>

namespace velora::catalogue::detail {

void resetDescriptor(int descriptor)
{
    const linger none{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &none, sizeof none);
    ::close(descriptor);
}

HandedDescriptor::~HandedDescriptor()
{
    if (descriptor_ >= 0)
        resetDescriptor(descriptor_);
}

} // namespace velora::catalogue::detail
