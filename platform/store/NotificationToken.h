/*
 * Owns a cancel callback and hands it from token to token by move, so that a single token is
 * responsible for running it.
 */
#pragma once

#include <functional>
#include <utility>

namespace velora::store {

// Keeps a live query registered; destroying or invalidating it stops the notifications.
class NotificationToken {
public:
    NotificationToken() = default;
    explicit NotificationToken(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    // The exchange leaves the source empty, so its destructor cancels nothing.
    NotificationToken(NotificationToken&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    NotificationToken& operator=(NotificationToken&& other) noexcept
    {
        if (this != &other) {
            invalidate();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    ~NotificationToken() { invalidate(); }

    void invalidate()
    {
        // Emptied before the call, so a repeated or nested invalidate finds nothing to run.
        if (auto cancel = std::exchange(cancel_, {}))
            cancel();
    }

private:
    std::function<void()> cancel_;
};

} // namespace velora::store
