#pragma once

#include "rx/AnyObserver.h"
#include "rx/BehaviorRelay.h"
#include "rx/DisposeBag.h"
#include "rx/Observable.h"

#include <memory>
#include <ranges>
#include <vector>

namespace velora {

// An observer that passes every event, terminal ones included, to the observers of the
// latest list a stream delivered; before the first list it passes events to nobody.
// A handle: copies share the list and the subscription that keeps it current.
template<class T>
class ObserverMultiplexer {
public:
    // `extractor` turns each element of a delivered list into the observer it stands for.
    template<std::ranges::range List, class Extractor>
    ObserverMultiplexer(const rx::Observable<List>& observable, Extractor extractor)
        : state_(std::make_shared<State>())
    {
        std::weak_ptr<State> weak = state_;
        observable
            .subscribe([weak, extractor = std::move(extractor)](const List& list) {
                auto state = weak.lock();
                if (!state)
                    return;
                std::vector<rx::AnyObserver<T>> observers;
                for (const auto& element : list)
                    observers.push_back(extractor(element));
                state->values.accept(observers);
            })
            .disposed(state_->disposeBag);
    }

    void on(const rx::Event<T>& event) const { state_->on(event); }
    void onNext(const T& value) const { state_->onNext(value); }
    void onError(std::exception_ptr error) const { state_->onError(std::move(error)); }
    void onCompleted() const { state_->onCompleted(); }

    rx::AnyObserver<T> asObserver() const { return rx::AnyObserver<T>(state_); }
    operator rx::AnyObserver<T>() const { return asObserver(); }

private:
    struct State final : rx::Observer<T> {
        void onNext(const T& value) override
        {
            for (const auto& observer : values.value())
                observer.onNext(value);
        }
        void onError(std::exception_ptr error) override
        {
            for (const auto& observer : values.value())
                observer.onError(error);
        }
        void onCompleted() override
        {
            for (const auto& observer : values.value())
                observer.onCompleted();
        }

        rx::BehaviorRelay<std::vector<rx::AnyObserver<T>>> values{{}};
        rx::DisposeBag disposeBag;
    };

    std::shared_ptr<State> state_;
};

} // namespace velora
