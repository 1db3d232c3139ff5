/*
 * Flattens streams of streams, either running inner streams side by side up to a limit or keeping
 * just the newest one. An outer element goes through the selector, and the resulting inner stream
 * is subscribed with an Inner observer that reports back to the sink. Both sinks guard their
 * counters and flags with a mutex, and send output through a SerializedObserver because inner
 * streams may emit on different threads. Subscribing happens outside the mutex, since a
 * synchronous inner stream calls back into the sink at once. The free functions merge and concat
 * reuse this machinery with an identity selector.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/SerialDisposable.h"
#include "rx/detail/SerializedObserver.h"

#include <deque>
#include <mutex>
#include <optional>

namespace velora::rx {

namespace detail {

// flatMap, concatMap and merge: inner streams run side by side (at most `maxConcurrent` of
// them, 0 meaning no limit); the output completes when the outer stream and every inner
// stream have completed.
template<class T, class R, class F>
class MergeSink final : public Observer<T>, public std::enable_shared_from_this<MergeSink<T, R, F>> {
public:
    MergeSink(ObserverPtr<R> down, F selector, std::size_t maxConcurrent, CompositeDisposable lifetime)
        : out_(std::make_shared<SerializedObserver<R>>(std::move(down)))
        , selector_(std::move(selector))
        , maxConcurrent_(maxConcurrent)
        , lifetime_(std::move(lifetime))
    {
    }

    void onNext(const T& value) override
    {
        std::optional<Observable<R>> inner;
        try {
            // The selector is user code, so it runs before the lock is taken, and its exception
            // ends the output as an error.
            inner.emplace(selector_(value));
        } catch (...) {
            out_->onError(std::current_exception());
            return;
        }
        {
            std::lock_guard lock(mutex_);
            // With a limit of 1 and inner streams A, B, C arriving in a row, A takes the slot and
            // B and C wait in pending_ in that order.
            if (maxConcurrent_ != 0 && active_ >= maxConcurrent_) {
                pending_.push_back(std::move(*inner));
                return;
            }
            ++active_;
        }
        // Must stay outside the lock: an inner stream that completes during the call reaches
        // innerCompleted, which locks the same non-recursive mutex.
        subscribeInner(*inner);
    }
    void onError(std::exception_ptr error) override { out_->onError(std::move(error)); }
    void onCompleted() override
    {
        bool done;
        {
            std::lock_guard lock(mutex_);
            outerDone_ = true;
            // Looking at active_ alone is enough: streams are queued only while all slots are
            // taken, and a freed slot goes straight to the next queued one, so pending_ is empty
            // whenever active_ is 0.
            done = active_ == 0;
        }
        if (done)
            out_->onCompleted();
    }

private:
    class Inner final : public Observer<R> {
    public:
        Inner(std::shared_ptr<MergeSink> parent, CompositeDisposable::Key key) : parent_(std::move(parent)), key_(key) {}
        void onNext(const R& value) override { parent_->out_->onNext(value); }
        void onError(std::exception_ptr error) override { parent_->out_->onError(std::move(error)); }
        void onCompleted() override { parent_->innerCompleted(key_); }

    private:
        // Keeps the sink alive for as long as an inner stream holds its observer, even after the
        // outer stream has let go of it.
        std::shared_ptr<MergeSink> parent_;
        CompositeDisposable::Key key_;
    };

    void subscribeInner(const Observable<R>& inner)
    {
        CompositeDisposable child;
        // The child is registered before subscribing, so that Inner knows its key even if the
        // stream completes synchronously. Key 0 is taken as a refusal, and the inner stream is
        // then not subscribed.
        const auto key = lifetime_.insert(child);
        if (key == 0)
            return;
        inner.subscribeWithin(std::make_shared<Inner>(this->shared_from_this(), key), child);
    }

    void innerCompleted(CompositeDisposable::Key key)
    {
        // A finished child is dropped at once, so a long outer stream does not pile up entries in
        // the lifetime.
        lifetime_.remove(key);
        std::optional<Observable<R>> next;
        bool done = false;
        {
            std::lock_guard lock(mutex_);
            if (!pending_.empty()) {
                // The finished stream hands its slot to the queued one, so active_ stays
                // unchanged. With a limit of 1 and A, B in turn, it remains 1 when A ends and
                // falls to 0 only when B ends.
                next.emplace(std::move(pending_.front()));
                pending_.pop_front();
            } else {
                --active_;
                // Whichever comes last, the outer completion or the last inner one, finds both
                // conditions true under the lock and completes the output.
                done = outerDone_ && active_ == 0;
            }
        }
        if (next)
            subscribeInner(*next);
        else if (done)
            out_->onCompleted();
    }

    std::shared_ptr<SerializedObserver<R>> out_;
    F selector_;
    // 0 means no limit, in which case pending_ is never filled.
    const std::size_t maxConcurrent_;
    CompositeDisposable lifetime_;
    std::mutex mutex_;
    // Inner streams holding a slot; guarded by mutex_, like outerDone_ and pending_.
    std::size_t active_ = 0;
    bool outerDone_ = false;
    std::deque<Observable<R>> pending_;
};

template<class T, class R, class F>
Observable<R> mergeMap(const Observable<T>& source, F selector, std::size_t maxConcurrent)
{
    return makeObservable<R>([source, selector = std::move(selector), maxConcurrent](const ObserverPtr<R>& observer, const CompositeDisposable& lifetime) {
        // The selector is copied into each sink, so subscriptions do not share a stateful selector
        // object. The sink also gets the lifetime, to register inner streams in it.
        source.subscribeWithin(std::make_shared<MergeSink<T, R, F>>(observer, selector, maxConcurrent, lifetime), lifetime);
    });
}

// flatMapLatest: each outer element starts a new inner stream and disposes the previous one;
// events of a replaced inner stream are dropped even if they race with the switch.
template<class T, class R, class F>
class SwitchSink final : public Observer<T>, public std::enable_shared_from_this<SwitchSink<T, R, F>> {
public:
    SwitchSink(ObserverPtr<R> down, F selector, SerialDisposable innerSlot)
        : out_(std::make_shared<SerializedObserver<R>>(std::move(down))), selector_(std::move(selector)), innerSlot_(std::move(innerSlot))
    {
    }

    void onNext(const T& value) override
    {
        std::optional<Observable<R>> inner;
        try {
            inner.emplace(selector_(value));
        } catch (...) {
            send(Event<R>::error(std::current_exception()));
            return;
        }
        std::uint64_t id;
        {
            std::lock_guard lock(mutex_);
            // The number is raised before the old stream is disposed, so whatever that stream
            // still emits during the switch already carries an outdated id.
            id = ++latest_;
            innerActive_ = true;
        }
        CompositeDisposable child;
        // The slot is filled before subscribing, so that a later switch or disposal can reach a
        // stream that is still inside its subscribe call.
        innerSlot_.setDisposable(child);
        inner->subscribeWithin(std::make_shared<Inner>(this->shared_from_this(), id), child);
    }
    void onError(std::exception_ptr error) override { send(Event<R>::error(std::move(error))); }
    void onCompleted() override
    {
        bool drain = false;
        {
            std::lock_guard lock(mutex_);
            outerDone_ = true;
            // While an inner stream is active, completion is left to innerEvent. The push happens
            // under the mutex to fix its place among inner events, and the drain after it because
            // downstream code may call back into this sink.
            if (!innerActive_)
                drain = out_->push(Event<R>::completed());
        }
        if (drain)
            out_->drain();
    }

private:
    class Inner final : public Observer<R> {
    public:
        Inner(std::shared_ptr<SwitchSink> parent, std::uint64_t id) : parent_(std::move(parent)), id_(id) {}
        void onNext(const R& value) override { parent_->innerEvent(id_, Event<R>::next(value)); }
        void onError(std::exception_ptr error) override { parent_->innerEvent(id_, Event<R>::error(std::move(error))); }
        void onCompleted() override { parent_->innerEvent(id_, Event<R>::completed()); }

    private:
        std::shared_ptr<SwitchSink> parent_;
        std::uint64_t id_;
    };

    void send(Event<R> event)
    {
        // Errors from the outer stream or the selector take the same lock as inner events, so they
        // queue in one common order.
        std::unique_lock lock(mutex_);
        out_->sendUnlocking(lock, std::move(event));
    }

    void innerEvent(std::uint64_t id, Event<R> event)
    {
        bool drain = false;
        {
            std::lock_guard lock(mutex_);
            // Test and push share one lock, so no switch can slip in between. Once a second outer
            // element has raised latest_ to 2, an event with id 1 is dropped, be it an element, an
            // error or a completion.
            if (id != latest_)
                return;
            // An inner completion is passed on only if the outer stream has ended; otherwise it
            // just marks the slot idle and the sink waits for the next outer element.
            if (event.isCompleted()) {
                innerActive_ = false;
                if (outerDone_)
                    drain = out_->push(std::move(event));
            } else {
                drain = out_->push(std::move(event));
            }
        }
        if (drain)
            out_->drain();
    }

    std::shared_ptr<SerializedObserver<R>> out_;
    F selector_;
    SerialDisposable innerSlot_;
    std::mutex mutex_;
    std::uint64_t latest_ = 0;
    bool innerActive_ = false;
    bool outerDone_ = false;
};

// Selector for merge and concat, whose elements are already the streams to subscribe.
template<class T>
struct Identity {
    const T& operator()(const T& value) const { return value; }
};

} // namespace detail

template<class T>
template<class F>
detail::ResultOf<F, const T&> Observable<T>::flatMap(F selector) const
{
    using Inner = detail::ResultOf<F, const T&>;
    static_assert(detail::IsObservable<Inner>::value, "flatMap's selector must return an Observable");
    return detail::mergeMap<T, typename Inner::Element>(*this, std::move(selector), 0);
}

template<class T>
template<class F>
detail::ResultOf<F, const T&> Observable<T>::concatMap(F selector) const
{
    using Inner = detail::ResultOf<F, const T&>;
    static_assert(detail::IsObservable<Inner>::value, "concatMap's selector must return an Observable");
    // A limit of 1 is what makes the inner streams run strictly one after another, in the order of
    // the outer elements.
    return detail::mergeMap<T, typename Inner::Element>(*this, std::move(selector), 1);
}

template<class T>
template<class F>
detail::ResultOf<F, const T&> Observable<T>::flatMapLatest(F selector) const
{
    using Inner = detail::ResultOf<F, const T&>;
    static_assert(detail::IsObservable<Inner>::value, "flatMapLatest's selector must return an Observable");
    using R = typename Inner::Element;
    return detail::makeObservable<R>([source = *this, selector = std::move(selector)](const ObserverPtr<R>& observer, const CompositeDisposable& lifetime) {
        SerialDisposable innerSlot;
        // Tying the slot to the lifetime lets unsubscribing dispose the current inner stream along
        // with the outer one.
        lifetime.insert(innerSlot);
        source.subscribeWithin(std::make_shared<detail::SwitchSink<T, R, F>>(observer, selector, innerSlot), lifetime);
    });
}

// All elements of all sources as they come; completes when every source has.
template<class T>
Observable<T> merge(std::vector<Observable<T>> sources)
{
    return Observable<Observable<T>>::from(std::move(sources)).flatMap(detail::Identity<Observable<T>>());
}

template<class T, class... More>
    requires(std::same_as<More, Observable<T>> && ...)
Observable<T> merge(const Observable<T>& first, const More&... more)
{
    return merge(std::vector<Observable<T>>{first, more...});
}

// Each source after the previous one has completed.
template<class T>
Observable<T> concat(std::vector<Observable<T>> sources)
{
    return Observable<Observable<T>>::from(std::move(sources)).concatMap(detail::Identity<Observable<T>>());
}

template<class T>
Observable<T> Observable<T>::concat(const Observable<T>& next) const
{
    // The rx:: prefix is needed: inside the class scope, plain concat would find this member and
    // hide the free function.
    return rx::concat(std::vector<Observable<T>>{*this, next});
}

} // namespace velora::rx
