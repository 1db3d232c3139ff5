#pragma once

#include "foundation/Error.h"

namespace velora {

// Why a command of the player ended without its effect; the code is the case's position.
class QueueWorkerError : public Error {
public:
    enum class Case {
        deallocated,
        subscriptionDisposed,
        collectionNotFound,
        collectionIsEmpty,
        imageNotFound,
        wallpaperAlreadyExists,
        queueIsEmpty,
        displayNotFound,
        consistencyLost,
        tryManuallyUpdateForcedValue,
    };

    explicit QueueWorkerError(Case value);

    Case value() const { return case_; }
    int code() const { return static_cast<int>(case_); }

private:
    Case case_;
};

} // namespace velora
