/*
 * Pairs a request with its manager and keeps that manager alive. Each with() leaves this object
 * alone and returns a new pair on the same manager.
 */
#include "ManagedImageRequest.h"

#include "Fotrel.h"

namespace velora {

ManagedImageRequest::ManagedImageRequest(ImageRequestPtr request, std::shared_ptr<const Fotrel> manager)
    : request_(std::move(request)), manager_(std::move(manager))
{
}

ManagedImageRequest ManagedImageRequest::with(const Size& size) const
{
    return ManagedImageRequest(request_->with(size), manager_);
}

ManagedImageRequest ManagedImageRequest::with(ImageProcessorPtr processor) const
{
    return ManagedImageRequest(request_->with(std::move(processor)), manager_);
}

rx::Observable<QImage> ManagedImageRequest::start() const
{
    // A failure becomes plain completion, so subscribers must treat completion without an image as
    // normal.
    return manager_->run(request_).catchError([](std::exception_ptr) { return rx::Observable<QImage>::empty(); });
}

} // namespace velora
