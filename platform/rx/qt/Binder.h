#pragma once

#include "foundation/Console.h"
#include "foundation/Error.h"
#include "rx/AnyObserver.h"
#include "rx/Schedulers.h"

#include <QObject>
#include <QPointer>
#include <concepts>

namespace velora::rx {

// An observer that applies each element to a target object on the main thread, holding the
// target weakly: once the target is destroyed, elements are dropped. Errors are programming
// faults in a binding; they are reported on the console, and completion is ignored.
template<class T>
class Binder {
public:
    template<class Target, class F>
        requires std::derived_from<Target, QObject> && std::invocable<F&, Target&, const T&>
    Binder(Target* target, F binding, SchedulerPtr scheduler = Schedulers::main())
        : observer_(std::make_shared<Sink>(std::move(scheduler), [target = QPointer<Target>(target), binding = std::move(binding)](const T& value) mutable {
            if (target)
                binding(*target, value);
        }))
    {
    }

    void onNext(const T& value) const { observer_->onNext(value); }
    AnyObserver<T> asObserver() const { return AnyObserver<T>(observer_); }
    operator AnyObserver<T>() const { return asObserver(); }

private:
    class Sink final : public Observer<T> {
    public:
        Sink(SchedulerPtr scheduler, std::function<void(const T&)> apply) : scheduler_(std::move(scheduler)), apply_(std::move(apply)) {}
        void onNext(const T& value) override
        {
            scheduler_->schedule([apply = apply_, value] { apply(value); });
        }
        void onError(std::exception_ptr error) override { console(QStringLiteral("Binding error: ") + describe(error)); }
        void onCompleted() override {}

    private:
        SchedulerPtr scheduler_;
        std::function<void(const T&)> apply_;
    };

    std::shared_ptr<Sink> observer_;
};

} // namespace velora::rx
