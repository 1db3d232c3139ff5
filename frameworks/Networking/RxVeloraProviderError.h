#pragma once

#include "foundation/Error.h"

#include <QByteArray>

namespace velora {

// A catalogue request that failed below decoding: no answer (transport, timeout) or an
// answer with a status outside 200-299.
class RxVeloraProviderError : public Error {
public:
    enum class Kind { transport, timeout, status };

    RxVeloraProviderError(Kind kind, const QString& message, int statusCode = 0, QByteArray body = {},
                          bool tokenReplaced = false)
        : Error(message), kind_(kind), statusCode_(statusCode), body_(std::move(body)), tokenReplaced_(tokenReplaced)
    {
    }

    Kind kind() const { return kind_; }
    // The HTTP status for `status`, else 0.
    int statusCode() const { return statusCode_; }
    const QByteArray& body() const { return body_; }
    // The sign-in the call went with (or its absence) was replaced by another, or ended, by the
    // time it ended, answered or not.
    bool tokenReplaced() const { return tokenReplaced_; }

private:
    Kind kind_;
    int statusCode_;
    QByteArray body_;
    bool tokenReplaced_;
};

} // namespace velora
