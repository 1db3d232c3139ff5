#pragma once

#include "rx/Disposable.h"

#include <mutex>

namespace velora::rx {

// Holds one replaceable disposable: setting a new one disposes the previous; once the serial
// disposable is disposed, anything set later is disposed at once.
class SerialDisposable {
public:
    SerialDisposable();

    void setDisposable(Disposable disposable) const;
    Disposable disposable() const;

    void dispose() const { state_->dispose(); }
    bool isDisposed() const { return state_->isDisposed(); }

    Disposable asDisposable() const { return Disposable(state_); }
    operator Disposable() const { return asDisposable(); }

private:
    struct State final : DisposableBase {
        void dispose() override;
        bool isDisposed() const override;

        mutable std::mutex mutex;
        bool disposed = false;
        Disposable current;
    };

    std::shared_ptr<State> state_;
};

} // namespace velora::rx
