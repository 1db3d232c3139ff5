/*
 * Resets a connection whose descriptor nobody took before its holder went away.
 */
#include "HandedDescriptor.h"

#include "ConnectionReset.h"

namespace velora::catalogue::detail {

HandedDescriptor::~HandedDescriptor()
{
    if (descriptor_ >= 0)
        resetDescriptor(descriptor_);
}

} // namespace velora::catalogue::detail
