#pragma once

#include "foundation/Error.h"

namespace velora {

class CachoryError : public Error {
public:
    enum class Code {
        // The user has no usable caches folder.
        invalidCachesFolder,
        // The empty id, which names no folder inside the cache root.
        invalidImageId,
    };

    explicit CachoryError(Code code);
    Code code() const { return code_; }

    bool operator==(const CachoryError& other) const { return code_ == other.code_; }

private:
    Code code_;
};

} // namespace velora
