/*
 * Lets many subscribers use one subscription to the source. The first subscriber creates a
 * Connection, later ones join it, and a Forward observer feeds source events into the connection's
 * ReplaySubject, which passes them on. The connection is given up when its last subscriber leaves
 * or when the source ends, and the next subscriber then opens another. A mutex guards the current
 * connection and the subscriber counts, while subscribing, disposing and emitting happen outside
 * it.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/ReplaySubject.h"

#include <mutex>

namespace velora::rx {

namespace detail {

// One connection to the source, shared by every subscriber. WhileConnected makes a fresh
// subject per connection and forgets it when the last subscriber leaves or the source ends;
// Forever keeps one subject (and its replay buffer) for the life of the shared stream.
template<class T>
class ShareState final : public std::enable_shared_from_this<ShareState<T>> {
public:
    ShareState(Observable<T> source, std::size_t replay, SubjectLifetimeScope scope)
        : source_(std::move(source)), replay_(replay), scope_(scope)
    {
        if (scope_ == SubjectLifetimeScope::Forever)
            foreverSubject_.emplace(replay_);
    }

    void subscribe(const ObserverPtr<T>& observer, const CompositeDisposable& lifetime)
    {
        std::shared_ptr<Connection> connection;
        bool connect = false;
        {
            std::lock_guard lock(mutex_);
            if (!current_) {
                // Creating the connection under the lock makes exactly one of several racing
                // subscribers see connect as true.
                current_ = std::make_shared<Connection>(foreverSubject_ ? *foreverSubject_ : ReplaySubject<T>(replay_));
                connect = true;
            }
            connection = current_;
            ++connection->subscribers;
        }
        auto self = this->shared_from_this();
        // Registered before the observer is attached, so the count raised above is given back even
        // if the observer disposes during the attachment.
        lifetime.insert(Disposable::create([self, connection] { self->release(connection); }));
        // The observer is attached before the source is connected; elements the source emits
        // synchronously on connecting therefore reach the first subscriber live.
        connection->subject.asObservable().subscribeWithin(observer, lifetime);
        // If everyone has left in the meantime, release has disposed the connection and the source
        // is not subscribed.
        if (connect && !connection->lifetime.isDisposed())
            source_.subscribeWithin(std::make_shared<Forward>(self, connection), connection->lifetime);
    }

private:
    struct Connection {
        explicit Connection(ReplaySubject<T> subject) : subject(std::move(subject)) {}
        ReplaySubject<T> subject;
        CompositeDisposable lifetime;
        std::size_t subscribers = 0;
    };

    class Forward final : public Observer<T> {
    public:
        Forward(std::shared_ptr<ShareState> owner, std::shared_ptr<Connection> connection)
            : owner_(std::move(owner)), connection_(std::move(connection)) {}
        void onNext(const T& value) override { connection_->subject.onNext(value); }
        void onError(std::exception_ptr error) override
        {
            // The connection is forgotten before the event goes out, so a subscriber that retries
            // from within its error handler connects anew instead of joining the ended one.
            owner_->ended(connection_);
            connection_->subject.onError(std::move(error));
        }
        void onCompleted() override
        {
            owner_->ended(connection_);
            connection_->subject.onCompleted();
        }

    private:
        std::shared_ptr<ShareState> owner_;
        std::shared_ptr<Connection> connection_;
    };

    void release(const std::shared_ptr<Connection>& connection)
    {
        {
            std::lock_guard lock(mutex_);
            // With two subscribers, the first to leave lowers the count to 1 and returns; the
            // second brings it to 0 and disconnects the source.
            if (--connection->subscribers > 0)
                return;
            // A newer connection may already have taken this place after the source ended, and it
            // must not be cleared by late leavers of the old one.
            if (current_ == connection)
                current_.reset();
        }
        // Disposed outside the lock, because disposal can run code that comes back into this
        // state.
        connection->lifetime.dispose();
    }

    // The next subscriber connects anew.
    void ended(const std::shared_ptr<Connection>& connection)
    {
        std::lock_guard lock(mutex_);
        if (current_ == connection)
            current_.reset();
    }

    Observable<T> source_;
    const std::size_t replay_;
    const SubjectLifetimeScope scope_;
    std::optional<ReplaySubject<T>> foreverSubject_;
    std::mutex mutex_;
    std::shared_ptr<Connection> current_;
};

} // namespace detail

template<class T>
Observable<T> Observable<T>::share(std::size_t replay, SubjectLifetimeScope scope) const
{
    // Created once per share call and captured by the lambda, so all subscribers of the returned
    // stream meet in the same state.
    auto state = std::make_shared<detail::ShareState<T>>(*this, replay, scope);
    return detail::makeObservable<T>([state](const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) {
        state->subscribe(observer, lifetime);
    });
}

} // namespace velora::rx
