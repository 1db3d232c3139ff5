#pragma once

#include "Error.h"

namespace velora {

// A request that got no complete answer.
class HttpError : public Error {
public:
    enum class Kind { transport, timeout, tooLarge, unsupportedScheme };

    HttpError(Kind kind, const QString& message) : Error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

} // namespace velora
