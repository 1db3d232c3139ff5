#pragma once

#include "foundation/Error.h"

#include <exception>

namespace velora {

// The error of the image libraries.
class ImageLoadingError : public Error {
public:
    enum class Code {
        // The transfer failed or the server answered with an error status.
        networkError,
        // No image, no URL for the size class, or no bundle image of that name.
        urlNotFound,
        // A request of a type the manager does not serve.
        malformedImage,
        // The answer's body is missing or is not an image.
        undefined,
    };

    explicit ImageLoadingError(Code code);
    static ImageLoadingError networkError(std::exception_ptr underlying);

    Code code() const { return code_; }
    // The transfer's own error, for networkError.
    const std::exception_ptr& underlying() const { return underlying_; }

private:
    ImageLoadingError(Code code, const QString& message, std::exception_ptr underlying);

    Code code_;
    std::exception_ptr underlying_;
};

} // namespace velora
