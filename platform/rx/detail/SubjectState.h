#pragma once

#include "rx/CompositeDisposable.h"
#include "rx/ObservableType.h"
#include "rx/detail/Serializer.h"

#include <atomic>
#include <optional>
#include <variant>
#include <vector>

namespace velora::rx::detail {

// The core of every subject. Events, subscriptions and removals all pass through one
// serializer, so each subscriber sees its replay and then exactly the events after it, from
// any number of threads, and observers are never called under a lock. `Memory` decides what a
// new subscriber is replayed (nothing, the latest value, the last n values).
//
// An observer may drop the last handle to its subject while the subject is delivering to it.
// The subject therefore never dies under a delivery: when the last reference goes, a retire
// item is queued like any event, and the thread that processes it frees the subject once it
// has let go of the delivery.
template<class T, class Memory>
class SubjectState final : public Observer<T>, public Source<T>, public std::enable_shared_from_this<SubjectState<T, Memory>> {
public:
    static std::shared_ptr<SubjectState> create(Memory memory)
    {
        return std::shared_ptr<SubjectState>(new SubjectState(std::move(memory)), [](SubjectState* state) { state->run(Item(Retire{})); });
    }

    void onNext(const T& value) override
    {
        if (serializer_.tryAcquire()) {
            deliverNext(value);
            serializer_.release([this](Item& item) { deliver(item); });
            freeIfRetired();
        } else {
            run(Item(Event<T>::next(value)));
        }
    }
    void onError(std::exception_ptr error) override { run(Item(Event<T>::error(std::move(error)))); }
    void onCompleted() override { run(Item(Event<T>::completed())); }

    void subscribe(const ObserverPtr<T>& observer, const CompositeDisposable& lifetime) override
    {
        auto entry = std::make_shared<Entry>(Entry{nextId_.fetch_add(1, std::memory_order_relaxed), observer, lifetime});
        std::weak_ptr<SubjectState> weak = this->weak_from_this();
        lifetime.insert(Disposable::create([weak, id = entry->id] {
            if (auto self = weak.lock())
                self->run(Item(Remove{id}));
        }));
        if (!lifetime.isDisposed())
            run(Item(std::move(entry)));
    }

    // Drops every observer without an event; the subject ignores everything after.
    void dispose() { run(Item(Dispose{})); }

    bool hasObservers() const { return count_.load(std::memory_order_acquire) > 0; }
    const Memory& memory() const { return memory_; }

private:
    struct Entry {
        std::uint64_t id;
        ObserverPtr<T> observer;
        CompositeDisposable lifetime;
    };
    struct Remove {
        std::uint64_t id;
    };
    struct Dispose {};
    struct Retire {};
    using Item = std::variant<Event<T>, std::shared_ptr<Entry>, Remove, Dispose, Retire>;

    explicit SubjectState(Memory memory) : memory_(std::move(memory)) {}

    void run(Item item)
    {
        if (serializer_.enqueue(std::move(item))) {
            serializer_.drain([this](Item& queued) { deliver(queued); });
            freeIfRetired();
        }
    }

    // Only the thread that drained the retire item gets here with `retired_` set, and by then
    // no reference to the subject is left anywhere.
    void freeIfRetired()
    {
        if (retired_)
            delete this;
    }

    void deliver(Item& item)
    {
        if (auto* event = std::get_if<Event<T>>(&item))
            event->isNext() ? deliverNext(event->element()) : deliverTerminal(*event);
        else if (auto* entry = std::get_if<std::shared_ptr<Entry>>(&item))
            add(*entry);
        else if (auto* remove = std::get_if<Remove>(&item))
            erase(remove->id);
        else if (std::holds_alternative<Dispose>(item))
            disposeNow();
        else
            retired_ = true;
    }

    void deliverNext(const T& value)
    {
        if (stopped_)
            return;
        memory_.record(value);
        for (const auto& entry : observers_)
            if (!entry->lifetime.isDisposed())
                entry->observer->onNext(value);
    }

    void deliverTerminal(const Event<T>& event)
    {
        if (stopped_)
            return;
        stopped_ = true;
        terminal_ = event;
        memory_.recordTerminal(event.error());
        auto observers = std::move(observers_);
        observers_.clear();
        count_.store(0, std::memory_order_release);
        for (const auto& entry : observers)
            if (!entry->lifetime.isDisposed())
                entry->observer->on(event);
    }

    void add(const std::shared_ptr<Entry>& entry)
    {
        if (disposed_ || entry->lifetime.isDisposed())
            return;
        memory_.replay(*entry->observer);
        if (terminal_) {
            entry->observer->on(*terminal_);
            return;
        }
        observers_.push_back(entry);
        count_.store(observers_.size(), std::memory_order_release);
    }

    void erase(std::uint64_t id)
    {
        std::erase_if(observers_, [id](const auto& entry) { return entry->id == id; });
        count_.store(observers_.size(), std::memory_order_release);
    }

    void disposeNow()
    {
        stopped_ = true;
        disposed_ = true;
        observers_.clear();
        count_.store(0, std::memory_order_release);
    }

    Memory memory_;
    Serializer<Item> serializer_;
    std::atomic<std::uint64_t> nextId_{1};
    std::atomic<std::size_t> count_{0};
    // Touched only by the thread that holds the serializer.
    std::vector<std::shared_ptr<Entry>> observers_;
    std::optional<Event<T>> terminal_;
    bool stopped_ = false;
    bool disposed_ = false;
    bool retired_ = false;
};

// The shared surface of the subject handles: copies share one subject.
template<class T, class Memory>
class SubjectHandle {
public:
    void onNext(const T& value) const { state_->onNext(value); }
    void onError(std::exception_ptr error) const { state_->onError(std::move(error)); }
    void onCompleted() const { state_->onCompleted(); }
    void on(const Event<T>& event) const { state_->on(event); }

    Observable<T> asObservable() const { return Observable<T>(state_); }
    AnyObserver<T> asObserver() const { return AnyObserver<T>(state_); }
    operator AnyObserver<T>() const { return asObserver(); }

    bool hasObservers() const { return state_->hasObservers(); }
    // Releases every observer without an event; later events and subscriptions are ignored.
    void dispose() const { state_->dispose(); }

protected:
    explicit SubjectHandle(Memory memory) : state_(SubjectState<T, Memory>::create(std::move(memory))) {}

    std::shared_ptr<SubjectState<T, Memory>> state_;
};

} // namespace velora::rx::detail
