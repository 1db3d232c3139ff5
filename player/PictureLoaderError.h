#pragma once

#include "Model/Image.h"
#include "foundation/Error.h"

#include <QUrl>
#include <exception>
#include <optional>

namespace velora {

class PictureLoaderError : public Error {
public:
    enum class Code {
        // The image has no remote URL for a size class that is not cached.
        imageURLNotFound,
        // The server answered, but not with the picture.
        networkError,
    };

    static PictureLoaderError imageURLNotFound(Image::Kind kind);
    static PictureLoaderError networkError(std::exception_ptr error, const QUrl& url);

    Code code() const { return code_; }
    // For imageURLNotFound.
    std::optional<Image::Kind> kind() const { return kind_; }
    // For networkError.
    std::exception_ptr error() const { return error_; }
    const QUrl& url() const { return url_; }

private:
    PictureLoaderError(Code code, const QString& message) : Error(message), code_(code) {}

    Code code_;
    std::optional<Image::Kind> kind_;
    std::exception_ptr error_;
    QUrl url_;
};

} // namespace velora
