/*
 * Builds the two picture-load failures: each factory words the message for the base Error, then
 * fills in just the fields that belong to its code, leaving the others empty.
 */
#include "PictureLoaderError.h"

namespace velora {

PictureLoaderError PictureLoaderError::imageURLNotFound(Image::Kind kind)
{
    PictureLoaderError error(Code::imageURLNotFound, QStringLiteral("no URL for the %1 picture").arg(toString(kind)));
    error.kind_ = kind;
    return error;
}

PictureLoaderError PictureLoaderError::networkError(std::exception_ptr cause, const QUrl& url)
{
    PictureLoaderError error(Code::networkError,
                             QStringLiteral("%1: %2").arg(url.toDisplayString(), describe(cause)));
    error.error_ = std::move(cause);
    error.url_ = url;
    return error;
}

} // namespace velora
