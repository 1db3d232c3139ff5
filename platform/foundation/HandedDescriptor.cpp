/*
 * Resets the descriptor on destruction unless take() left -1 behind.
 */
#include "HandedDescriptor.h"

#include "ConnectionReset.h"

namespace velora {

HandedDescriptor::~HandedDescriptor()
{
    if (descriptor_ >= 0)
        resetDescriptor(descriptor_);
}

} // namespace velora
