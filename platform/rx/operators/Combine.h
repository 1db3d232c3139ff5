/*
 * Joins several streams into one: tuples or vectors of latest values, tuples of n-th values, or a
 * source's elements combined with another stream's latest value. Each subscription builds its own
 * state object, which the per-source input observers keep alive through shared pointers. An input
 * changes that state under its mutex and queues the resulting event in a SerializedObserver before
 * unlocking; delivery comes after the unlock. Events therefore keep the order of the state
 * changes, and downstream code can re-enter the state without deadlocking on its mutex.
 */
#pragma once

#include "rx/ObservableType.h"
#include "rx/detail/SerializedObserver.h"

#include <deque>
#include <mutex>
#include <optional>
#include <tuple>
#include <utility>

namespace velora::rx {

namespace detail {

// The shared state of zip and combineLatest over differently typed sources. Emissions are
// pushed under the state lock, so their order matches the order of the state changes.
template<class Derived, class... Ts>
class TupleCombiner : public std::enable_shared_from_this<Derived> {
public:
    using Tuple = std::tuple<Ts...>;
    static constexpr std::size_t Count = sizeof...(Ts);

    explicit TupleCombiner(ObserverPtr<Tuple> down) : out_(std::make_shared<SerializedObserver<Tuple>>(std::move(down))) {}

    void subscribeAll(const std::tuple<Observable<Ts>...>& sources, const CompositeDisposable& lifetime)
    {
        subscribeEach(sources, lifetime, std::index_sequence_for<Ts...>());
    }

    // One source's error ends the combined stream without waiting for the others. Events queued
    // ahead of it still go out first, and later ones are dropped by the SerializedObserver.
    void error(std::exception_ptr error)
    {
        std::unique_lock lock(mutex_);
        out_->sendUnlocking(lock, Event<Tuple>::error(std::move(error)));
    }

protected:
    std::mutex mutex_;
    std::shared_ptr<SerializedObserver<Tuple>> out_;

private:
    // The source's position is a template argument, so each input reaches its own slot or queue
    // with the right element type, although the sources differ in type.
    template<std::size_t I>
    class Input final : public Observer<std::tuple_element_t<I, Tuple>> {
    public:
        explicit Input(std::shared_ptr<Derived> owner) : owner_(std::move(owner)) {}
        void onNext(const std::tuple_element_t<I, Tuple>& value) override { owner_->template next<I>(value); }
        void onError(std::exception_ptr error) override { owner_->error(std::move(error)); }
        void onCompleted() override { owner_->template completed<I>(); }

    private:
        std::shared_ptr<Derived> owner_;
    };

    template<std::size_t... I>
    void subscribeEach(const std::tuple<Observable<Ts>...>& sources, const CompositeDisposable& lifetime, std::index_sequence<I...>)
    {
        // The state must already be owned by a shared_ptr here. The fold subscribes from left to
        // right, which matters for sources that emit during subscription: if the first emits 1, 2
        // and the second 3, 4, combineLatest gives (2, 3) and (2, 4), and the 1 is never seen.
        auto self = std::static_pointer_cast<Derived>(this->shared_from_this());
        (std::get<I>(sources).subscribeWithin(std::make_shared<Input<I>>(self), lifetime), ...);
    }
};

template<class... Ts>
class CombineLatestState final : public TupleCombiner<CombineLatestState<Ts...>, Ts...> {
    using Base = TupleCombiner<CombineLatestState<Ts...>, Ts...>;

public:
    using Base::Base;
    using typename Base::Tuple;

    template<std::size_t I>
    void next(const std::tuple_element_t<I, Tuple>& value)
    {
        std::unique_lock lock(this->mutex_);
        auto& slot = std::get<I>(values_);
        // Only a slot's first element raises the count, so withValue_ equals the number of filled
        // slots however often one source emits.
        if (!slot)
            ++withValue_;
        slot = value;
        // Every optional is dereferenced below, which is valid only once all slots are filled. The
        // values are copied, not moved, because the slots are needed again for the next
        // combination.
        if (withValue_ == Base::Count)
            this->out_->sendUnlocking(lock, Event<Tuple>::next(std::apply([](const auto&... v) { return Tuple(*v...); }, values_)));
    }

    // Completes once all sources have, or at once when a source ends without any element.
    template<std::size_t I>
    void completed()
    {
        std::unique_lock lock(this->mutex_);
        // A source that ends with an empty slot rules out any future tuple, so waiting for the
        // rest would be pointless. Otherwise its last value stays in use: with two sources, the
        // first completion leaves the count at 1 and the stream open, and the second ends it.
        if (++completed_ == Base::Count || !std::get<I>(values_))
            this->out_->sendUnlocking(lock, Event<Tuple>::completed());
    }

private:
    std::tuple<std::optional<Ts>...> values_;
    std::size_t withValue_ = 0;
    std::size_t completed_ = 0;
};

template<class... Ts>
class ZipState final : public TupleCombiner<ZipState<Ts...>, Ts...> {
    using Base = TupleCombiner<ZipState<Ts...>, Ts...>;

public:
    using Base::Base;
    using typename Base::Tuple;

    template<std::size_t I>
    void next(const std::tuple_element_t<I, Tuple>& value)
    {
        std::unique_lock lock(this->mutex_);
        // Elements wait here until every other source has a partner for them, so the queue of a
        // fast source grows for as long as a slower one lags behind.
        std::get<I>(queues_).push_back(value);
        if (!std::apply([](const auto&... q) { return (!q.empty() && ...); }, queues_))
            return;
        Tuple zipped = std::apply([](auto&... q) { return Tuple(popFront(q)...); }, queues_);
        // Checked after the pops, because this tuple may have used the last element of a source
        // that completed earlier. If A emits 1 and completes, its queue keeps the stream open;
        // when B then emits 2, (1, 2) goes out, followed by completion.
        const bool ends = anyDrained(std::index_sequence_for<Ts...>());
        bool drain = this->out_->push(Event<Tuple>::next(std::move(zipped)));
        // The push stands before the || so that short-circuiting cannot skip it. Either push may
        // be the one that makes this thread the owner of delivery, and a single drain() then
        // covers both events.
        if (ends)
            drain = this->out_->push(Event<Tuple>::completed()) || drain;
        lock.unlock();
        if (drain)
            this->out_->drain();
    }

    // Completes when a completed source has no queued element left to pair.
    template<std::size_t I>
    void completed()
    {
        std::unique_lock lock(this->mutex_);
        done_[I] = true;
        // Elements still queued can pair with later ones from other sources, so in that case
        // ending the stream is left to next(), which looks at done_ after each tuple.
        if (std::get<I>(queues_).empty())
            this->out_->sendUnlocking(lock, Event<Tuple>::completed());
    }

private:
    // The queue must not be empty; next() makes sure of that by checking all queues under the same
    // lock.
    template<class Q>
    static typename Q::value_type popFront(Q& queue)
    {
        auto value = std::move(queue.front());
        queue.pop_front();
        return value;
    }

    template<std::size_t... I>
    bool anyDrained(std::index_sequence<I...>) const
    {
        return ((done_[I] && std::get<I>(queues_).empty()) || ...);
    }

    std::tuple<std::deque<Ts>...> queues_;
    bool done_[sizeof...(Ts)] = {};
};

template<class State, class... Ts>
Observable<std::tuple<Ts...>> combineTuple(const Observable<Ts>&... sources)
{
    using Tuple = std::tuple<Ts...>;
    // The state is created inside the subscribe function, so two subscribers to one combined
    // stream never share slots or queues.
    return makeObservable<Tuple>([sources = std::make_tuple(sources...)](const ObserverPtr<Tuple>& observer, const CompositeDisposable& lifetime) {
        std::make_shared<State>(observer)->subscribeAll(sources, lifetime);
    });
}

// Adapts a function of several arguments to one that takes a tuple, as map needs: the tuple (1, 2)
// becomes the call f(1, 2).
template<class F>
auto applying(F f)
{
    return [f = std::move(f)](const auto& tuple) { return std::apply(f, tuple); };
}

// combineLatest over any number of sources of one type.
template<class T>
class CombineLatestVector final : public std::enable_shared_from_this<CombineLatestVector<T>> {
public:
    // The count must match the number of sources given to subscribeAll, since each source's index
    // addresses its own slot in values_.
    CombineLatestVector(ObserverPtr<std::vector<T>> down, std::size_t count)
        : out_(std::make_shared<SerializedObserver<std::vector<T>>>(std::move(down))), values_(count) {}

    void subscribeAll(const std::vector<Observable<T>>& sources, const CompositeDisposable& lifetime)
    {
        for (std::size_t i = 0; i < sources.size(); ++i)
            sources[i].subscribeWithin(std::make_shared<Input>(this->shared_from_this(), i), lifetime);
    }

private:
    class Input final : public Observer<T> {
    public:
        Input(std::shared_ptr<CombineLatestVector> owner, std::size_t index) : owner_(std::move(owner)), index_(index) {}
        void onNext(const T& value) override { owner_->next(index_, value); }
        void onError(std::exception_ptr error) override { owner_->send(Event<std::vector<T>>::error(std::move(error))); }
        void onCompleted() override { owner_->completed(index_); }

    private:
        std::shared_ptr<CombineLatestVector> owner_;
        std::size_t index_;
    };

    void next(std::size_t index, const T& value)
    {
        std::unique_lock lock(mutex_);
        if (!values_[index])
            ++withValue_;
        values_[index] = value;
        // Until every slot is filled, new values just overwrite old ones. With three sources of
        // which two have emitted, withValue_ is 2 and nothing is sent.
        if (withValue_ != values_.size())
            return;
        std::vector<T> combined;
        combined.reserve(values_.size());
        for (const auto& v : values_)
            combined.push_back(*v);
        out_->sendUnlocking(lock, Event<std::vector<T>>::next(std::move(combined)));
    }
    void completed(std::size_t index)
    {
        std::unique_lock lock(mutex_);
        // Same rule as for tuples: end after the last completion, or at once when the finished
        // source never filled its slot.
        if (++completed_ == values_.size() || !values_[index])
            out_->sendUnlocking(lock, Event<std::vector<T>>::completed());
    }
    void send(Event<std::vector<T>> event)
    {
        std::unique_lock lock(mutex_);
        out_->sendUnlocking(lock, std::move(event));
    }

    std::shared_ptr<SerializedObserver<std::vector<T>>> out_;
    std::mutex mutex_;
    std::vector<std::optional<T>> values_;
    std::size_t withValue_ = 0;
    std::size_t completed_ = 0;
};

template<class T, class U, class R, class F>
class WithLatestFromState final : public std::enable_shared_from_this<WithLatestFromState<T, U, R, F>> {
public:
    WithLatestFromState(ObserverPtr<R> down, F selector) : out_(std::make_shared<SerializedObserver<R>>(std::move(down))), selector_(std::move(selector)) {}

    void subscribe(const Observable<T>& source, const Observable<U>& other, const CompositeDisposable& lifetime)
    {
        auto self = this->shared_from_this();
        // The other stream goes first, so a value it emits during subscription is stored before
        // the source starts. In the reverse order, elements the source emits during subscription
        // would find latest_ empty and be dropped.
        other.subscribeWithin(std::make_shared<OtherInput>(self), lifetime);
        source.subscribeWithin(std::make_shared<SourceInput>(self), lifetime);
    }

private:
    struct OtherInput final : Observer<U> {
        explicit OtherInput(std::shared_ptr<WithLatestFromState> owner) : owner(std::move(owner)) {}
        void onNext(const U& value) override
        {
            std::lock_guard lock(owner->mutex_);
            owner->latest_ = value;
        }
        void onError(std::exception_ptr error) override { owner->send(Event<R>::error(std::move(error))); }
        // The last value stays valid after the other stream ends, so its completion does not end
        // the result.
        void onCompleted() override {}
        std::shared_ptr<WithLatestFromState> owner;
    };
    struct SourceInput final : Observer<T> {
        explicit SourceInput(std::shared_ptr<WithLatestFromState> owner) : owner(std::move(owner)) {}
        void onNext(const T& value) override { owner->sourceNext(value); }
        void onError(std::exception_ptr error) override { owner->send(Event<R>::error(std::move(error))); }
        void onCompleted() override { owner->send(Event<R>::completed()); }
        std::shared_ptr<WithLatestFromState> owner;
    };

    void sourceNext(const T& value)
    {
        bool drain = false;
        {
            std::lock_guard lock(mutex_);
            // Source elements that arrive before the other stream's first value are dropped, not
            // held back.
            if (!latest_)
                return;
            try {
                // The selector runs with the mutex held, so it must not emit into either input of
                // this subscription on the same thread. If it throws, the exception becomes the
                // result's error.
                drain = out_->push(Event<R>::next(selector_(value, *latest_)));
            } catch (...) {
                drain = out_->push(Event<R>::error(std::current_exception()));
            }
        }
        if (drain)
            out_->drain();
    }
    void send(Event<R> event)
    {
        std::unique_lock lock(mutex_);
        out_->sendUnlocking(lock, std::move(event));
    }

    std::shared_ptr<SerializedObserver<R>> out_;
    F selector_;
    std::mutex mutex_;
    std::optional<U> latest_;
};

} // namespace detail

// The latest element of every source, each time any of them emits once all have emitted.
template<class A, class B, class... More>
Observable<std::tuple<A, B, More...>> combineLatest(const Observable<A>& a, const Observable<B>& b, const Observable<More>&... more)
{
    return detail::combineTuple<detail::CombineLatestState<A, B, More...>>(a, b, more...);
}

template<class A, class B, class F>
    requires std::invocable<F&, const A&, const B&>
auto combineLatest(const Observable<A>& a, const Observable<B>& b, F resultSelector)
{
    // The selector runs in map, after delivery has left the state lock, unlike the one given to
    // withLatestFrom.
    return combineLatest(a, b).map(detail::applying(std::move(resultSelector)));
}

template<class A, class B, class C, class F>
    requires std::invocable<F&, const A&, const B&, const C&>
auto combineLatest(const Observable<A>& a, const Observable<B>& b, const Observable<C>& c, F resultSelector)
{
    return combineLatest(a, b, c).map(detail::applying(std::move(resultSelector)));
}

template<class T>
Observable<std::vector<T>> combineLatest(std::vector<Observable<T>> sources)
{
    // With no sources there would be no input to emit or complete, and the stream would stay open
    // forever.
    if (sources.empty())
        return Observable<std::vector<T>>::empty();
    return detail::makeObservable<std::vector<T>>([sources = std::move(sources)](const ObserverPtr<std::vector<T>>& observer, const CompositeDisposable& lifetime) {
        std::make_shared<detail::CombineLatestVector<T>>(observer, sources.size())->subscribeAll(sources, lifetime);
    });
}

// Pairs the n-th elements of every source.
template<class A, class B, class... More>
Observable<std::tuple<A, B, More...>> zip(const Observable<A>& a, const Observable<B>& b, const Observable<More>&... more)
{
    return detail::combineTuple<detail::ZipState<A, B, More...>>(a, b, more...);
}

template<class T>
template<class U, class F>
Observable<detail::ResultOf<F, const T&, const U&>> Observable<T>::withLatestFrom(const Observable<U>& other, F resultSelector) const
{
    using R = detail::ResultOf<F, const T&, const U&>;
    using State = detail::WithLatestFromState<T, U, R, F>;
    // Each subscription works on its own copy of the selector and starts with no latest value.
    return detail::makeObservable<R>([source = *this, other, resultSelector = std::move(resultSelector)](const ObserverPtr<R>& observer, const CompositeDisposable& lifetime) {
        std::make_shared<State>(observer, resultSelector)->subscribe(source, other, lifetime);
    });
}

template<class T>
template<class U>
Observable<U> Observable<T>::withLatestFrom(const Observable<U>& other) const
{
    return withLatestFrom(other, [](const T&, const U& latest) { return latest; });
}

} // namespace velora::rx
