/*
 * Binds a request to this manager, which must already be owned by a shared_ptr.
 */
#include "Fotrel.h"

namespace velora {

ManagedImageRequest Fotrel::managed(ImageRequestPtr request) const
{
    return ManagedImageRequest(std::move(request), shared_from_this());
}

} // namespace velora
