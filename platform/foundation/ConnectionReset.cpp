/*
 * Ends sockets with a reset: closing with a zero linger time drops unsent bytes instead of
 * delivering them.
 */
#include "ConnectionReset.h"

#include <sys/socket.h>
#include <unistd.h>

namespace velora {

void resetOnClose(int descriptor)
{
    const linger none{1, 0};
    ::setsockopt(descriptor, SOL_SOCKET, SO_LINGER, &none, sizeof none);
}

void resetDescriptor(int descriptor)
{
    resetOnClose(descriptor);
    ::close(descriptor);
}

} // namespace velora
