/*
 * Builds image errors whose message starts with the code's name. Only networkError() attaches a
 * cause, which DefaultFotrel examines to choose between waiting and failing.
 */
#include "ImageLoadingError.h"

namespace velora {

namespace {
QString nameOf(ImageLoadingError::Code code)
{
    switch (code) {
    case ImageLoadingError::Code::networkError: return QStringLiteral("networkError");
    case ImageLoadingError::Code::urlNotFound: return QStringLiteral("urlNotFound");
    case ImageLoadingError::Code::malformedImage: return QStringLiteral("malformedImage");
    case ImageLoadingError::Code::undefined: return QStringLiteral("undefined");
    }
    return {};
}
} // namespace

// Leaves underlying() null, even for Code::networkError, so DefaultFotrel does not retry an error
// made this way.
ImageLoadingError::ImageLoadingError(Code code) : ImageLoadingError(code, nameOf(code), nullptr) {}

ImageLoadingError ImageLoadingError::networkError(std::exception_ptr underlying)
{
    // The cause appears twice: as text after "networkError: ", and as the exception itself.
    return ImageLoadingError(Code::networkError, nameOf(Code::networkError) + QStringLiteral(": ") + describe(underlying),
                             underlying);
}

ImageLoadingError::ImageLoadingError(Code code, const QString& message, std::exception_ptr underlying)
    : Error(message), code_(code), underlying_(std::move(underlying))
{
}

} // namespace velora
